// The engine's refusal of speech that is not English when no language is named: the verdict
// drawn from the recognizer's evidence, and the executable's exit code, message and result.

#include "languagecheck.h"
#include "speechfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace fx = speechfixtures;

using engine::LanguageVerdict;

namespace {

// Six everyday German sentences, some twenty seconds of speech.
const QString kGerman = QStringLiteral(
    "Heute Morgen habe ich den Bus zur Arbeit verpasst. Kannst du mir bitte das Salz und den "
    "Pfeffer geben? Wir müssen noch Brot und Milch für das Frühstück kaufen. Der kleine Hund "
    "bellt jeden Morgen den Briefträger an. Meine Schwester lernt in diesem Winter Klavier "
    "spielen. Das Geschäft an der Ecke schließt am Sonntag früh.");

// Evidence of wordSeconds of recognized words with the given mean posterior and score gap
// per word frame.
engine::LanguageEvidence evidence(double wordSeconds, double posterior, double gapPerFrame)
{
    // Frames are counted at 100 per second, so evidence(3, 0.2, -45) gives 300 word frames, a
    // posterior total of 60 and a score gap of -13500: totals, not means, which is what lets two
    // pieces of evidence be added.
    engine::LanguageEvidence e;
    e.wordFrames = qRound64(wordSeconds * 100);
    e.posteriorFrames = posterior * static_cast<double>(e.wordFrames);
    e.scoreGap = qRound64(gapPerFrame * static_cast<double>(e.wordFrames));
    return e;
}

// exitCode stays -1 when the engine does not end in time or does not exit normally, so no expected
// code in these tests can match it.
struct Run
{
    int exitCode = -1;
    QByteArray err;
};

// An empty environment leaves the child with the test's own, and a row that has no result has
// empty err.
Run runEngine(const QStringList& args, const QProcessEnvironment& env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(QStringLiteral(KSG_ENGINE), args);
    Run r;
    // Up to two minutes for a transcription; on failure the default Run is returned with nothing
    // read from the process.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestLanguageCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verdict_data();
    void verdict();
    void evidenceAddsUp();
    void engineRefusesForeignSpeech_data();
    void engineRefusesForeignSpeech();
    void listsLanguagesWithoutTheModel();

private:
    // Holds one output directory per data row and serves as the parent of a model directory that
    // is never created.
    QTemporaryDir m_dir;
    QString m_english;
    QString m_german;
    QString m_tune;
};

// Each fixture is made once through fx::cached and checked at once, since the one error string is
// shared by all three.
void TestLanguageCheck::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_english = fx::cached(
        QStringLiteral("speech.wav"), [](const QString& path) { return fx::speak(path); }, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_german = fx::cached(
        QStringLiteral("german.wav"),
        [](const QString& path) {
            // The German voice speaks kGerman into the wave file at path.
            return fx::run(QStringLiteral(KSG_ESPEAK), {QStringLiteral("-v"), QStringLiteral("de"),
                                                        QStringLiteral("-w"), path, kGerman});
        },
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Music that the recognizer hears a few words in: half a minute of chords over a beat.
    m_tune = fx::cached(
        QStringLiteral("tune.wav"),
        [](const QString& path) {
            // The lavfi source makes thirty seconds of 16 kHz audio from the expression; its inner
            // commas are escaped so the filter graph does not split on them.
            return fx::run(
                QStringLiteral(KSG_FFMPEG_BIN),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("aevalsrc=0.2*sin(2*PI*t*220*pow(2\\,mod(floor(2*t)\\,5)/4))"
                                "+0.15*sin(2*PI*t*330*pow(2\\,mod(floor(2*t)\\,3)/6))"
                                "+0.1*sin(2*PI*t*55)*exp(-8*mod(t\\,0.5)):s=16000:d=30"),
                 path});
        },
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestLanguageCheck::verdict_data()
{
    QTest::addColumn<double>("wordSeconds");
    QTest::addColumn<double>("posterior");
    QTest::addColumn<double>("gap"); // per word frame
    QTest::addColumn<int>("expected");

    // kNotEnglishBelow is compared with the gap per word frame and kMinJudgedSpeechSeconds with
    // the seconds of recognized words, as the rows below use them.
    const double below = engine::kNotEnglishBelow;
    const double enough = engine::kMinJudgedSpeechSeconds;
    const auto english = static_cast<int>(LanguageVerdict::English);
    const auto notEnglish = static_cast<int>(LanguageVerdict::NotEnglish);
    const auto tooLittle = static_cast<int>(LanguageVerdict::TooLittleSpeech);
    QTest::addRow("clear English") << 60.0 << 0.8 << -8.0 << english;
    QTest::addRow("gibberish, plenty of it") << 60.0 << 0.2 << -45.0 << notEnglish;
    // One hundredth of a second below the minimum is one frame fewer after the rounding in
    // evidence(), enough to turn the verdict to TooLittleSpeech.
    QTest::addRow("gibberish, too little to judge") << enough - 0.01 << 0.2 << -45.0 << tooLittle;
    QTest::addRow("gibberish, just enough") << enough << 0.2 << -45.0 << notEnglish;
    // With no frames at all the verdict is TooLittleSpeech rather than a judgement on empty
    // totals.
    QTest::addRow("no words at all") << 0.0 << 0.0 << 0.0 << tooLittle;
    // The posterior is held at 0.5 so that only the gap, a tenth on either side of the threshold,
    // decides.
    QTest::addRow("just above the threshold") << 20.0 << 0.5 << below + 0.1 << english;
    QTest::addRow("just below it") << 20.0 << 0.5 << below - 0.1 << notEnglish;
    // Even the highest posterior, 1.0, leaves a gap two below the threshold NotEnglish.
    QTest::addRow("posteriors do not rescue a wide gap") << 20.0 << 1.0 << below - 2 << notEnglish;
}

void TestLanguageCheck::verdict()
{
    QFETCH(double, wordSeconds);
    QFETCH(double, posterior);
    QFETCH(double, gap);
    QFETCH(int, expected);
    // The verdict is cast to int to compare with the int column the data rows fill.
    QCOMPARE(static_cast<int>(engine::judgeLanguage(evidence(wordSeconds, posterior, gap))),
             expected);
}

void TestLanguageCheck::evidenceAddsUp()
{
    // Chunks judged apart decide as their sum: two short foreign chunks together are refused.
    engine::LanguageEvidence sum;
    // 300 frames: the test expects three seconds to fall short of the minimum and six to reach it.
    sum += evidence(3, 0.2, -45);
    QCOMPARE(engine::judgeLanguage(sum), LanguageVerdict::TooLittleSpeech);
    sum += evidence(3, 0.2, -45);
    QCOMPARE(sum.wordFrames, int64_t(600));
    QCOMPARE(engine::judgeLanguage(sum), LanguageVerdict::NotEnglish);
    // The score of the sum equals that of one six-second piece, so how the speech was split does
    // not change it.
    QVERIFY(qFuzzyCompare(engine::englishScore(sum), engine::englishScore(evidence(6, 0.2, -45))));
}

void TestLanguageCheck::engineRefusesForeignSpeech_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("exitCode");
    // 65 is the refusal; naming English lets the same German speech through with 0.
    QTest::addRow("German, no language named") << "german"
                                               << "" << 65;
    QTest::addRow("German, English named") << "german"
                                           << "English" << 0;
    QTest::addRow("English, no language named") << "english"
                                                << "" << 0;
    // Music in which a few words are heard is expected to pass rather than be refused.
    QTest::addRow("a tune, no language named") << "tune"
                                               << "" << 0;
}

void TestLanguageCheck::engineRefusesForeignSpeech()
{
    QFETCH(QString, fixture);
    QFETCH(QString, language);
    QFETCH(int, exitCode);
    const QString media = fixture == u"german" ? m_german : fixture == u"tune" ? m_tune : m_english;
    // Each row writes to a directory named by its data tag, so the refusal row's check for an
    // empty directory sees only its own run.
    const QString out = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(out));
    QStringList args{media, QStringLiteral("--output_dir"), out};
    // With no language named, --task=transcribe is passed so the check is in force; otherwise the
    // named language is passed.
    args << (language.isEmpty() ? QStringLiteral("--task=transcribe")
                                : QStringLiteral("--language=") + language);
    const Run r = runEngine(args);
    QVERIFY2(r.exitCode == exitCode, r.err.constData());
    const QString result =
        QDir(out).filePath(QFileInfo(media).completeBaseName() + QStringLiteral(".tsv"));
    // A refusal is exactly one line on standard error and leaves neither the result file nor
    // anything else in the directory.
    if (exitCode == 65) {
        QVERIFY2(r.err.startsWith("whisper-faster: the speech does not seem to be English"),
                 r.err.constData());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(!QFile::exists(result));
        QVERIFY(QDir(out).isEmpty());
    } else {
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QFile tsv(result);
        QVERIFY(tsv.open(QIODevice::ReadOnly));
        // The tune may yield only the header line, so its row only requires that the file can be
        // opened.
        if (fixture != u"tune")
            QVERIFY(tsv.readAll().count('\n') > 1); // a header and some text
    }
}

void TestLanguageCheck::listsLanguagesWithoutTheModel()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The model directory points under m_dir at a path that is never created.
    env.insert(QStringLiteral("KSG_ENGINE_MODEL_DIR"), m_dir.filePath(QStringLiteral("none")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KSG_ENGINE), {QStringLiteral("--list-languages")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), QByteArray("English\n"));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    // A model that cannot be found does fail a transcription: the listing did not look.
    const Run r = runEngine({m_english, QStringLiteral("--output_dir"), m_dir.path()}, env);
    QCOMPARE(r.exitCode, 1);
}

QTEST_GUILESS_MAIN(TestLanguageCheck)
#include "test_languagecheck.moc"
