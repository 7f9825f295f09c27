// Drives the built-in engine as the application does: a child process with the contract's
// argument list, progress read from standard output, the TSV result read when it ends.

#include "speechfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace fx = speechfixtures;

namespace {

// Share of the spoken words that must come back. The engine recovers about three in four
// on these fixtures, whatever the container and codec.
constexpr double kMinRecovered = 0.55;

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool resultPresentAtEndOfOutput = false;
    qint64 firstAboveZeroMs = -1; // when a progress figure above 0 came
    qint64 totalMs = 0;
};

QStringList contractArgs(const QString& media, const QString& outDir, const QString& language)
{
    QStringList args{media};
    if (language.isEmpty())
        args << QStringLiteral("--task") << QStringLiteral("transcribe");
    else
        args << QStringLiteral("--language=") + language;
    args << QStringLiteral("--model=medium") << QStringLiteral("--output_format")
         << QStringLiteral("tsv") << QStringLiteral("--output_dir") << outDir
         << QStringLiteral("--beep_off") << QStringLiteral("-pp");
    return args;
}

QString resultFor(const QString& media, const QString& outDir)
{
    return QDir(outDir).filePath(QFileInfo(media).completeBaseName() + QStringLiteral(".tsv"));
}

QString wordsFor(const QString& media, const QString& outDir)
{
    return QDir(outDir).filePath(QFileInfo(media).completeBaseName() +
                                 QStringLiteral(".words.tsv"));
}

Run runEngine(const QStringList& args, const QString& expectedResult = {}, int timeoutMs = 120000)
{
    Run r;
    QProcess p;
    QObject::connect(&p, &QProcess::readChannelFinished, [&] {
        r.resultPresentAtEndOfOutput = !expectedResult.isEmpty() && QFile::exists(expectedResult);
    });
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(KSG_ENGINE), args);
    // The output is read as it comes, to see when the first figure above 0 arrives.
    static const QRegularExpression aboveZero(QStringLiteral("^ *[1-9]\\d*%"),
                                              QRegularExpression::MultilineOption);
    bool ended = false;
    while (!(ended = p.state() == QProcess::NotRunning) && clock.elapsed() < timeoutMs) {
        p.waitForReadyRead(50);
        r.out += p.readAllStandardOutput();
        if (r.firstAboveZeroMs < 0 && aboveZero.match(QString::fromLatin1(r.out)).hasMatch())
            r.firstAboveZeroMs = clock.elapsed();
    }
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    r.totalMs = clock.elapsed();
    r.exitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out += p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    if (!ended)
        r.err += "\n(the engine did not end in time)";
    return r;
}

QList<int> progressFigures(const QByteArray& out)
{
    static const QRegularExpression figure(QStringLiteral("^ (\\d+)%$"));
    QList<int> figures;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const auto m = figure.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            return {-1}; // anything but a figure line breaks the layout
        figures << m.captured(1).toInt();
    }
    return figures;
}

// The text column of a TSV result, all segments joined.
QString resultText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QByteArray& line : f.readAll().split('\n').mid(1))
        texts << QString::fromUtf8(line.mid(line.lastIndexOf('\t') + 1));
    return texts.join(u' ');
}

QStringList folderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

} // namespace

class TestWhisperFaster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void transcribesEveryType_data();
    void transcribesEveryType();
    void sameResultOnOneThread();
    void digitalSilenceLosesNoWords();
    void choosesAudioStream_data();
    void choosesAudioStream();
    void refuses_data();
    void refuses();
    void probesWithoutTranscribing();
    void killLeavesNoResult_data();
    void killLeavesNoResult();

private:
    QTemporaryDir m_dir;
    QString m_media;        // folder of the fixtures, the shared ones linked in
    QString m_out;          // the engine's output folder; its path has a space in it
    QString m_speech;       // the short spoken fixture as espeak-ng wrote it
    QByteArray m_mp3Result; // the result of talk.mp3 on two threads, to compare with one
};

void TestWhisperFaster::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_media = m_dir.filePath(QStringLiteral("media"));
    QVERIFY(QDir().mkpath(m_media));
    // The short fixture: two sentences are enough for every type and condition here, and
    // the engine's runs are the test's time.
    QString error;
    m_speech = fx::cached(
        QStringLiteral("short.wav"),
        [](const QString& path) { return fx::speak(path, fx::kShort); }, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto link = [this](const QString& shared, const QString& name) {
        return QFile::link(shared, m_media + u'/' + name);
    };
    for (const char* type : {"wav", "mp3", "m4a", "mp4", "mkv", "webm", "avi"}) {
        const QString name = QStringLiteral("talk.") + QLatin1String(type);
        const QString packed = fx::cached(
            name, [this](const QString& path) { return fx::pack(m_speech, path); }, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(link(packed, name));
    }
    // The same speech as a phone line carries it, and under a steady hiss about 18 dB below
    // the speech.
    const QList<QStringList> conditions{
        {QStringLiteral("telephone.wav"), QStringLiteral("-af"),
         QStringLiteral("aresample=8000,highpass=f=300,lowpass=f=3400"), QStringLiteral("-ar"),
         QStringLiteral("8000")},
        {QStringLiteral("noisy.wav"), QStringLiteral("-af"),
         QStringLiteral("aresample=16000,volume=0.5[s];anoisesrc=r=16000:a=0.01:c=white:s=7[n];"
                        "[s][n]amix=inputs=2:duration=first:normalize=0")}};
    for (const QStringList& c : conditions) {
        const QString made = fx::cached(
            c.first(),
            [&](const QString& path) {
                QStringList args{QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-y"), QStringLiteral("-i"), m_speech};
                args << c.mid(1) << QStringLiteral("-ac") << QStringLiteral("1") << path;
                return fx::run(QStringLiteral(KSG_FFMPEG_BIN), args);
            },
            &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(link(made, c.first()));
    }
}

void TestWhisperFaster::init()
{
    m_out = m_dir.filePath(QStringLiteral("work dir %1/").arg(QTest::currentDataTag()));
    QDir(m_out).removeRecursively();
    QVERIFY(QDir().mkpath(m_out));
}

void TestWhisperFaster::transcribesEveryType_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("floor"); // the share of the words that must be recovered
    QTest::addRow("wav, stereo 44.1 kHz") << "talk.wav"
                                          << "" << kMinRecovered;
    QTest::addRow("mp3") << "talk.mp3"
                         << "" << kMinRecovered;
    QTest::addRow("m4a") << "talk.m4a"
                         << "" << kMinRecovered;
    QTest::addRow("mp4 with video, English named") << "talk.mp4"
                                                   << "English" << kMinRecovered;
    QTest::addRow("mkv with video") << "talk.mkv"
                                    << "" << kMinRecovered;
    QTest::addRow("webm with video") << "talk.webm"
                                     << "" << kMinRecovered;
    QTest::addRow("avi with video") << "talk.avi"
                                    << "" << kMinRecovered;
    // Recognition suffers under these, more than on the packed files; the floors still catch
    // a front end that loses its way on them (76 % and 52 % of the words are recovered now;
    // on four sentences, 60 to 75 % and 45 to 70 % with the decoder settings tried).
    QTest::addRow("telephone bandwidth, 8 kHz") << "telephone.wav"
                                                << "" << 0.45;
    QTest::addRow("steady noise") << "noisy.wav"
                                  << "" << 0.3;
}

void TestWhisperFaster::transcribesEveryType()
{
    QFETCH(QString, file);
    QFETCH(QString, language);
    QFETCH(double, floor);
    const QString media = m_media + u'/' + file;
    const QString result = resultFor(media, m_out);
    const Run r = runEngine(contractArgs(media, m_out, language), result);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.resultPresentAtEndOfOutput, "the result must be in place when output ends");
    QVERIFY2(r.err.isEmpty(), r.err.constData()); // one audio stream: nothing to say about it

    // The figures come as the work goes, from the start: the first above 0 well before the
    // engine is a quarter done, never one smaller than the one before, 100 last.
    const QList<int> figures = progressFigures(r.out);
    QVERIFY2(figures.size() >= 2 && figures.first() >= 0, r.out.constData());
    QCOMPARE(figures.last(), 100);
    QVERIFY(std::is_sorted(figures.begin(), figures.end()));
    QVERIFY2(r.firstAboveZeroMs >= 0 && r.firstAboveZeroMs * 4 < r.totalMs,
             qPrintable(QStringLiteral("first figure above 0 after %1 of %2 ms")
                            .arg(r.firstAboveZeroMs)
                            .arg(r.totalMs)));

    QFile f(result);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("start\tend\ttext"));
    QCOMPARE(lines.last(), QByteArray()); // the last line ends like the others
    QVERIFY(lines.size() >= 4);           // at least two segments

    const double durationMs = fx::duration(media) * 1000.0;
    QVERIFY(durationMs > 0);
    qint64 previousEnd = 0;
    QStringList heard;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].split('\t');
        QCOMPARE(cols.size(), 3);
        bool okStart = false;
        bool okEnd = false;
        const qint64 start = cols[0].toLongLong(&okStart);
        const qint64 end = cols[1].toLongLong(&okEnd);
        QVERIFY2(okStart && okEnd, lines[i].constData());
        QVERIFY2(start >= previousEnd && start < end, lines[i].constData());
        QVERIFY2(end <= durationMs, lines[i].constData());
        const QString text = QString::fromUtf8(cols[2]);
        QVERIFY2(!text.trimmed().isEmpty(), lines[i].constData());
        static const QRegularExpression marker(QStringLiteral("[<>\\[\\]()]"));
        QVERIFY2(!text.contains(marker), lines[i].constData());
        previousEnd = end;
        heard << text;
    }
    const double share =
        fx::recovered(fx::words(fx::sentences(fx::kShort)), fx::words(heard.join(u' ')));
    qInfo("%s: %.0f%% of the words recovered", qPrintable(file), share * 100);
    QVERIFY2(share >= floor, qPrintable(heard.join(u'|')));

    // The words file: each line's words in order, inside the line, joined to its text, with a
    // confidence between 0 and 1 in three decimals.
    QFile w(wordsFor(media, m_out));
    QVERIFY(w.open(QIODevice::ReadOnly));
    const QList<QByteArray> wordLines = w.readAll().split('\n');
    QCOMPARE(wordLines.first(), QByteArray("start\tend\tword\tconfidence"));
    QCOMPARE(wordLines.last(), QByteArray());
    qsizetype next = 1;
    qsizetype unsure = 0;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].split('\t');
        const qint64 lineStart = cols[0].toLongLong();
        const qint64 lineEnd = cols[1].toLongLong();
        QStringList joined;
        qint64 wordStart = lineStart;
        while (next + 1 < wordLines.size() && joined.join(u' ').size() < cols[2].size()) {
            const QList<QByteArray> wc = wordLines[next++].split('\t');
            QCOMPARE(wc.size(), 4);
            const qint64 start = wc[0].toLongLong();
            const qint64 end = wc[1].toLongLong();
            QVERIFY2(start >= wordStart && start <= end && end <= lineEnd, lines[i].constData());
            wordStart = start;
            static const QRegularExpression confidence(QStringLiteral("^(0\\.\\d{3}|1\\.000)$"));
            QVERIFY2(confidence.match(QString::fromLatin1(wc[3])).hasMatch(), wc[3].constData());
            unsure += wc[3].toDouble() < 0.5 ? 1 : 0;
            joined << QString::fromUtf8(wc[2]);
        }
        QCOMPARE(joined.join(u' '), QString::fromUtf8(cols[2]));
    }
    QCOMPARE(next + 1, wordLines.size()); // no words left over
    QVERIFY(unsure < next - 1);           // not every word doubtful
    QCOMPARE(folderEntries(m_out),
             (QStringList{QFileInfo(result).fileName(), QFileInfo(w).fileName()}));
    if (file == u"talk.mp3") {
        f.seek(0);
        m_mp3Result = f.readAll();
    }
}

void TestWhisperFaster::sameResultOnOneThread()
{
    // The pool merges in time order: one decoder gives what the two of the mp3 row gave.
    QVERIFY2(!m_mp3Result.isEmpty(), "the mp3 row of transcribesEveryType runs first");
    const QString media = m_media + QStringLiteral("/talk.mp3");
    // The output folder does not exist yet: the engine makes it.
    const QString dir = m_out + QStringLiteral("new/1");
    QStringList args = contractArgs(media, dir, {});
    args << QStringLiteral("--threads") << QStringLiteral("1");
    const Run r = runEngine(args);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QFile f(resultFor(media, dir));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray result = f.readAll();
    QVERIFY(result.count('\n') >= 3);
    QCOMPARE(result, m_mp3Result);
}

void TestWhisperFaster::digitalSilenceLosesNoWords()
{
    // The sentences apart, once with exact zeros between them, as in a screen recording or an
    // edited podcast, and once on the noise floor of a quiet room (about -60 dBFS).
    QList<double> recoveredShare;
    for (int floor : {0, 30}) {
        const QString wav = m_media + QStringLiteral("/apart, floor %1.wav").arg(floor);
        QList<double> starts;
        const QString e = fx::speakApart(wav, 900, floor, &starts);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        const QString dir = m_out + QString::number(floor);
        QVERIFY(QDir().mkpath(dir));
        const Run r = runEngine(contractArgs(wav, dir, {}));
        QVERIFY2(r.exitCode == 0, r.err.constData());

        QFile f(resultFor(wav, dir));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<double> cueStarts;
        QStringList heard;
        for (const QByteArray& line : f.readAll().split('\n').mid(1)) {
            const QList<QByteArray> cols = line.split('\t');
            if (cols.size() == 3) {
                cueStarts << cols[0].toLongLong() / 1000.0;
                heard << QString::fromUtf8(cols[2]);
            }
        }
        recoveredShare << fx::recovered(fx::words(fx::sentences()), fx::words(heard.join(u' ')));
        qInfo("floor %d: %.0f%% of the words recovered", floor, recoveredShare.last() * 100);
        // Every sentence starts a cue, close to where its speech begins.
        for (double start : std::as_const(starts)) {
            double nearest = 1e9;
            for (double cue : std::as_const(cueStarts))
                nearest = std::min(nearest, std::abs(cue - start));
            QVERIFY2(nearest <= 0.25,
                     qPrintable(QStringLiteral("floor %1: no cue starts near %2 s: %3")
                                    .arg(floor)
                                    .arg(start)
                                    .arg(heard.join(u'|'))));
        }
    }
    // At least as many words with exact zeros, but for one: which single word the recognizer
    // mishears changes with the faintest noise, while digital silence cost two and more.
    const double oneWord = 1.0 / fx::words(fx::sentences()).size();
    QVERIFY2(recoveredShare[0] + oneWord >= recoveredShare[1] - 1e-9,
             qPrintable(QStringLiteral("%1 < %2").arg(recoveredShare[0]).arg(recoveredShare[1])));
}

void TestWhisperFaster::choosesAudioStream_data()
{
    QTest::addColumn<QString>("first");       // an ffmpeg lavfi source; the second is the speech
    QTest::addColumn<QString>("disposition"); // of the two streams, as ffmpeg's option takes it
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("transcribe"); // run to the end and check the words heard

    const QString silence = QStringLiteral("anullsrc=r=22050:cl=mono");
    QTest::addRow("none marked, the first silent") << silence << "0 0"
                                                   << "the first with sound" << false;
    // A Matroska track is default unless it says otherwise.
    QTest::addRow("both marked, the first silent")
        << silence << "default default"
        << "the first with sound of those marked as the default" << false;
    QTest::addRow("the second marked, the first a tone")
        << QStringLiteral("sine=frequency=300:sample_rate=22050") << "0 default"
        << "marked as the default" << false;
    // Muxers mark the first track whether or not anyone meant it.
    QTest::addRow("the first marked and silent, the second not marked")
        << silence << "default 0"
        << "the first with sound; the one marked as the default is silent" << true;
}

void TestWhisperFaster::choosesAudioStream()
{
    QFETCH(QString, first);
    QFETCH(QString, disposition);
    QFETCH(QString, reason);
    QFETCH(bool, transcribe);
    QString e;
    const QString made = fx::cached(
        QStringLiteral("two tracks %1.mkv").arg(QTest::currentDataTag()),
        [&](const QString& path) {
            const QStringList marks = disposition.split(u' ');
            return fx::run(
                QStringLiteral(KSG_FFMPEG_BIN),
                QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", first, "-i", m_speech} +
                    QStringList{"-map", "0:a", "-map", "1:a", "-shortest", "-c:a", "libvorbis"} +
                    QStringList{"-disposition:a:0", marks[0], "-disposition:a:1", marks[1], path});
        },
        &e);
    QVERIFY2(e.isEmpty(), qPrintable(e));
    const QString media = m_media + u'/' + QFileInfo(made).fileName();
    QVERIFY(QFile::link(made, media));
    const QString said =
        QStringLiteral("whisper-faster: using audio stream 2 of 2 (%1)\n").arg(reason);

    if (!transcribe) {
        // The choice is said once the file is open, before any recognition: that is enough.
        QProcess p;
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(KSG_ENGINE), contractArgs(media, m_out, {}));
        QVERIFY(p.waitForStarted());
        QByteArray err;
        while (!err.contains('\n') && p.waitForReadyRead(30000))
            err += p.readAllStandardError();
        p.kill();
        p.waitForFinished();
        QCOMPARE(QString::fromUtf8(err), said);
        return;
    }
    const QString result = resultFor(media, m_out);
    const Run r = runEngine(contractArgs(media, m_out, {}), result);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QString heard = resultText(result);
    const double share = fx::recovered(fx::words(fx::sentences(fx::kShort)), fx::words(heard));
    QVERIFY2(share >= kMinRecovered, qPrintable(heard));
    QCOMPARE(QString::fromUtf8(r.err), said);
}

void TestWhisperFaster::refuses_data()
{
    QTest::addColumn<QString>("media"); // a name under the media folder
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::addRow("German") << "talk.mp3" << QStringList{} << "German" << 2
                            << "no speech model installed for German";
    QTest::addRow("unknown option")
        << "talk.mp3" << QStringList{"--fast"} << "" << 2 << "unknown option";
    QTest::addRow("value missing")
        << "talk.mp3" << QStringList{"--model"} << "" << 2 << "needs a value";
    QTest::addRow("truncated mp4") << "truncated.mp4" << QStringList{} << "" << 1 << "cannot";
    QTest::addRow("text named wav") << "text.wav" << QStringList{} << "" << 1 << "cannot";
    QTest::addRow("empty mp3") << "empty.mp3" << QStringList{} << "" << 1 << "cannot";
    QTest::addRow("video without audio")
        << "silent.mp4" << QStringList{} << "" << 1 << "no audio stream";
    QTest::addRow("missing file") << "absent.wav" << QStringList{} << "" << 1 << "cannot open";
    // FFmpeg would wait for a writer for ever.
    QTest::addRow("fifo") << "pipe.wav" << QStringList{} << "" << 1
                          << "pipe.wav is not a regular file";
    QTest::addRow("folder") << "folder.mp3" << QStringList{} << "" << 1
                            << "folder.mp3 is not a regular file";
}

void TestWhisperFaster::refuses()
{
    QFETCH(QString, media);
    QFETCH(QStringList, extra);
    QFETCH(QString, language);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const QString path = m_media + u'/' + media;
    if (media == u"truncated.mp4" && !QFile::exists(path)) {
        QFile whole(m_media + QStringLiteral("/talk.mp4"));
        QFile cut(path);
        QVERIFY(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 2));
    } else if (media == u"text.wav") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("This is not a sound file at all, only a little text.\n");
    } else if (media == u"empty.mp3") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (media == u"silent.mp4" && !QFile::exists(path)) {
        const QString e =
            fx::run(QStringLiteral(KSG_FFMPEG_BIN),
                    {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2",
                     "-c:v", "libx264", "-preset", "ultrafast", path});
        QVERIFY2(e.isEmpty(), qPrintable(e));
    } else if (media == u"pipe.wav" && !QFile::exists(path)) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (media == u"folder.mp3") {
        QVERIFY(QDir().mkpath(path));
    }

    QStringList args = contractArgs(path, m_out, language);
    args << extra;
    // A refusal comes before any decoding; waiting longer would hide a hang.
    const Run r = runEngine(args, {}, 10000);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QVERIFY2(folderEntries(m_out).isEmpty(), qPrintable(folderEntries(m_out).join(u' ')));
}

void TestWhisperFaster::probesWithoutTranscribing()
{
    // Every type the program queues, a video without sound, a text, a missing file and a
    // folder, in one run: a line each, in order, with nothing written anywhere.
    const QString silent = m_media + QStringLiteral("/no sound.mp4");
    QVERIFY2(
        fx::run(QStringLiteral(KSG_FFMPEG_BIN), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                 "testsrc=size=160x120:rate=10:duration=2", "-c:v",
                                                 "libx264", "-preset", "ultrafast", silent})
            .isEmpty(),
        "ffmpeg");
    const QString text = m_media + QStringLiteral("/-notes.wav");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("This is not a sound file.\n");
    f.close();
    QStringList files;
    for (const char* type : {"wav", "mp3", "m4a", "mp4", "mkv", "webm", "avi"})
        files << m_media + QStringLiteral("/talk.") + QLatin1String(type);
    files << silent << text << m_media + QStringLiteral("/absent.wav") << m_media;
    QProcess p;
    p.setWorkingDirectory(m_out);
    p.start(QStringLiteral(KSG_ENGINE), QStringList{"--probe", "--"} + files);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    QCOMPARE(lines.size(), files.size() + 1);
    for (qsizetype i = 0; i < 7; ++i) {
        const QList<QByteArray> fields = lines.at(i).split('\t');
        QCOMPARE(fields.size(), 2);
        // The container's length, as ffprobe tells it.
        const double expected = fx::duration(files.at(i)) * 1000;
        QVERIFY2(std::abs(fields.at(0).toDouble() - expected) <= 50,
                 qPrintable(files.at(i) + u' ' + QString::fromLatin1(lines.at(i))));
        QCOMPARE(fields.at(1), QByteArray("1"));
    }
    QVERIFY2(lines.at(7).endsWith("\t0"), lines.at(7).constData());
    QCOMPARE(lines.at(8), QByteArray("-1\t-1"));
    QCOMPARE(lines.at(9), QByteArray("-1\t-1"));
    QCOMPARE(lines.at(10), QByteArray("-1\t-1"));
    QVERIFY(folderEntries(m_out).isEmpty());
}

void TestWhisperFaster::killLeavesNoResult_data()
{
    QTest::addColumn<int>("killAt"); // the progress figure after which to kill; -1: at once
    QTest::addRow("at once") << -1;
    QTest::addRow("after the first figure") << 0;
    QTest::addRow("past half way") << 50;
    // The figures jump near the end of a short file, and 99 may never come.
    QTest::addRow("near the end") << 90;
}

void TestWhisperFaster::killLeavesNoResult()
{
    QFETCH(int, killAt);
    const QString media = m_media + QStringLiteral("/talk.mp3");

    // The last figures come close together: a reader held up by a busy machine may find the
    // engine done already, and then tries again.
    for (int attempt = 1;; ++attempt) {
        QProcess p;
        p.start(QStringLiteral(KSG_ENGINE), contractArgs(media, m_out, {}));
        QVERIFY(p.waitForStarted());
        int last = -1;
        QByteArray pending;
        while (last < killAt && p.state() == QProcess::Running && p.waitForReadyRead(30000)) {
            pending += p.readAllStandardOutput();
            for (qsizetype nl; last < killAt && (nl = pending.indexOf('\n')) >= 0;
                 pending.remove(0, nl + 1))
                last = pending.left(nl).trimmed().chopped(1).toInt();
        }
        const bool finishedFirst = last == 100 || pending.contains("100%");
        p.kill();
        QVERIFY(p.waitForFinished(10000));
        if (finishedFirst && attempt < 3) {
            QDir(m_out).removeRecursively();
            QVERIFY(QDir().mkpath(m_out));
            continue;
        }
        QVERIFY2(last >= killAt && last < 100 && !finishedFirst,
                 "the engine must still be working when killed");
        QVERIFY2(folderEntries(m_out).isEmpty(), qPrintable(folderEntries(m_out).join(u' ')));
        return;
    }
}

QTEST_GUILESS_MAIN(TestWhisperFaster)
#include "test_whisperfaster.moc"
