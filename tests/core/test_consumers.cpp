#include "shaping.h"
#include "subtitlefile.h"

#include "testpaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Subtitle files with word times read by the programs that play them: a WebVTT parser of a
// browser's (Mozilla's vtt.js, kept in tests/support/vttjs, run by Node) and FFmpeg for LRC.
// Each test is skipped where its program is not installed.
class TestConsumers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void webVttInBrowserParser();
    void lrcInFfmpeg();

private:
    // Writes the transcript in the format, word times on; the cues as shaped and written.
    TSubs writeTimed(const QString& code, const QString& path);

    QTemporaryDir m_dir;
    TSubs m_transcript;
};

namespace {

// Runs a program to its end; its standard output, or a null array when it fails.
QByteArray run(const QString& program, const QStringList& args, QString* why)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = program + u' ' + args.join(u' ') + QStringLiteral(": ") +
               QString::fromUtf8(p.readAllStandardError());
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

bool near(double a, double b)
{
    return std::fabs(a - b) < 0.0015;
}

} // namespace

void TestConsumers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Spoken word by word: a long cue shaping breaks into lines and pieces, markup characters,
    // and a cue past an hour.
    const auto spoken = [](double start, double step, const QString& text) {
        TDialog d(start, 0, text);
        double t = start;
        for (const QString& w : text.split(u' ')) {
            d.words.append({t, t + step * 0.8, w, 0.75});
            t += step;
        }
        d.EndTime = t;
        return d;
    };
    m_transcript = {
        spoken(1.0, 0.3, "Tom & Jerry run <fast> through the kitchen, and then they stop."),
        spoken(6.0, 0.45,
               "A long sentence that goes on and on, said slowly so that it is "
               "split into pieces of its own by the shaping."),
        spoken(3725.0, 0.5, "Past an hour."),
    };
}

TSubs TestConsumers::writeTimed(const QString& code, const QString& path)
{
    ShapingRules rules;
    rules.wordTiming = true;
    QString error;
    if (!writeSubtitles(m_transcript, {{code, path}}, rules, nullptr, &error))
        qFatal("%s", qPrintable(error));
    return shapeCues(m_transcript, rules);
}

void TestConsumers::webVttInBrowserParser()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed");
    const QString path = m_dir.filePath(QStringLiteral("timed.vtt"));
    const TSubs cues = writeTimed(QStringLiteral("VTT"), path);
    QVERIFY(cues.size() > 3);
    QString why;
    const QByteArray out =
        run(node, {QStringLiteral(KSG_SOURCE_DIR "/tests/support/vttjs/cuetexts.js"), path}, &why);
    QVERIFY2(!out.isNull(), qPrintable(why));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const QJsonObject cue = QJsonDocument::fromJson(lines.at(i)).object();
        const TDialog& d = cues.at(i);
        // The text a viewer sees is ours exactly; the times of the words are markup.
        QCOMPARE(cue.value("text").toString(), d.Text);
        QVERIFY(near(cue.value("start").toDouble(), d.StartTime));
        QVERIFY(near(cue.value("end").toDouble(), d.EndTime));
        const QJsonArray stamps = cue.value("timestamps").toArray();
        QCOMPARE(stamps.size(), d.words.size() - 1);
        for (qsizetype w = 1; w < d.words.size(); ++w)
            QCOMPARE(
                stamps.at(w - 1).toString(),
                QStringLiteral("timestamp %1").arg(std::round(d.words.at(w).start * 1000) / 1000));
    }
}

void TestConsumers::lrcInFfmpeg()
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffprobe.isEmpty() || ffmpeg.isEmpty())
        QSKIP("ffmpeg is not installed");
    const QString path = m_dir.filePath(QStringLiteral("timed.lrc"));
    const TSubs cues = writeTimed(QStringLiteral("LRC"), path);
    QString why;
    // Each cue is a line at its start and an empty one at its end.
    const QByteArray packets = run(
        ffprobe,
        {"-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0", path},
        &why);
    QVERIFY2(!packets.isNull(), qPrintable(why));
    const QList<QByteArray> rows = packets.trimmed().split('\n');
    QCOMPARE(rows.size(), 2 * cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const QList<QByteArray> row = rows.at(2 * i).split(',');
        QCOMPARE(row.size(), 2);
        QVERIFY2(near(row.at(0).toDouble(), cues.at(i).StartTime), rows.at(2 * i));
        QVERIFY2(near(row.at(0).toDouble() + row.at(1).toDouble(), cues.at(i).EndTime),
                 rows.at(2 * i));
    }
    // FFmpeg keeps the word times in the text: without them it is ours, on one line.
    const QByteArray srt = run(ffmpeg, {"-v", "error", "-i", path, "-f", "srt", "-"}, &why);
    QVERIFY2(!srt.isNull(), qPrintable(why));
    const QRegularExpression wordTime(QStringLiteral("<\\d+:\\d\\d\\.\\d+>"));
    qsizetype found = 0;
    for (const TDialog& d : cues) {
        const QString text = QString(d.Text).replace(u'\n', u' ');
        for (const QString& line : QString::fromUtf8(srt).split(u'\n'))
            if (QString(line).remove(wordTime) == text && line.count(wordTime) == d.words.size())
                ++found;
    }
    QCOMPARE(found, cues.size());
}

QTEST_GUILESS_MAIN(TestConsumers)
#include "test_consumers.moc"
