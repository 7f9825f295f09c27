// Script alignment: reading a script in its encodings, aligning recognized words to it, and
// the engine's --script run end to end on the speech fixtures, whose text and sentence
// starts are known.

#include "script.h"
#include "speechfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace fx = speechfixtures;

namespace {

struct EngineRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// On a timeout the process is killed and waited for, and err carries a message in place of the
// engine's output; a crash gives exit code -1.
EngineRun runEngine(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KSG_ENGINE), args);
    EngineRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "the engine did not end in time";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Times are in milliseconds, as the division by 1000 and the 250 ms minimum below use them;
// confidence keeps -1 only if a row is never parsed into it.
struct TimedWord
{
    qint64 start = 0;
    qint64 end = 0;
    QString word;
    double confidence = -1;
};

// The header line is skipped and only rows of exactly four tab-separated columns are kept, so the
// empty piece after the final newline is dropped; a file that cannot be opened gives an empty
// list.
QList<TimedWord> readWords(const QString& path)
{
    QFile f(path);
    QList<TimedWord> words;
    if (!f.open(QIODevice::ReadOnly))
        return words;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() == 4)
            words << TimedWord{cols[0].toLongLong(), cols[1].toLongLong(),
                               QString::fromUtf8(cols[2]), cols[3].toDouble()};
    }
    return words;
}

// The words of the result file's cues, in order.
QStringList readCueWords(const QString& path)
{
    // Only rows of three columns count as cues; the text of each is split into words at spaces, so
    // the words of all cues come out in one list.
    QFile f(path);
    QStringList words;
    if (!f.open(QIODevice::ReadOnly))
        return words;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() == 3)
            words << QString::fromUtf8(cols[2]).split(u' ', Qt::SkipEmptyParts);
    }
    return words;
}

// Nearest rank on a sorted copy: for twenty values and share 0.95, ceil(19) - 1 is index 18, and
// share 1.0 gives the largest; an empty list gives -1.
double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    // The clamp keeps a share of 0, which gives -1, at the first value.
    const auto at = static_cast<qsizetype>(std::ceil(share * values.size())) - 1;
    return values[std::clamp<qsizetype>(at, 0, values.size() - 1)];
}

QByteArray utf16(const QString& text, bool bigEndian)
{
    // A byte order mark for the chosen order, then each UTF-16 code unit as two bytes: é, U+00E9,
    // is E9 00 little-endian and 00 E9 big-endian.
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{1, high} + low : QByteArray{1, low} + high;
    }
    return bytes;
}

} // namespace

class TestScriptAlign : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsEncodings_data();
    void readsEncodings();
    void alignsWords_data();
    void alignsWords();
    void placesWordsBesideTheirLine_data();
    void placesWordsBesideTheirLine();
    void alignsFixture_data();
    void alignsFixture();
    void timesDigitsAndNames();
    void refusesBadScripts_data();
    void refusesBadScripts();

private:
    QTemporaryDir m_dir;
    QString m_apart; // the fixture sentences spoken apart
    // Start of each fixture sentence, in seconds from the start of the speech, in the order of
    // fx::sentences().
    QList<double> m_starts;
    QString m_music; // the same after kMusicSeconds of music
    // Used both to make the music fixture and to shift the expected sentence starts in
    // alignsFixture.
    static constexpr int kMusicSeconds = 5;
};

void TestScriptAlign::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_apart = fx::cached(
        QStringLiteral("script-apart.wav"),
        [this](const QString& path) { return fx::speakApart(path, 900, 30, &m_starts); }, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The starts come with the making; a cached fixture is made again beside it for them.
    if (m_starts.isEmpty()) {
        const QString e =
            fx::speakApart(m_dir.filePath(QStringLiteral("starts.wav")), 900, 30, &m_starts);
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }
    // Music before the speech: notes that change twice a second over a beat, in which the
    // recognizer hears a word now and then.
    m_music = fx::cached(
        QStringLiteral("script-tune-first.wav"),
        [this](const QString& path) {
            // The tune of test_languagecheck.cpp, its length taken from kMusicSeconds.
            const QString tune =
                QStringLiteral("aevalsrc=0.2*sin(2*PI*t*220*pow(2\\,mod(floor(2*t)\\,5)/4))"
                               "+0.15*sin(2*PI*t*330*pow(2\\,mod(floor(2*t)\\,3)/6))"
                               "+0.1*sin(2*PI*t*55)*exp(-8*mod(t\\,0.5)):s=16000:d=%1")
                    .arg(kMusicSeconds);
            // The music is turned into 16-bit mono at 16 kHz before concat joins it and the spoken
            // sentences, music first.
            return fx::run(QStringLiteral(KSG_FFMPEG_BIN),
                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            tune, QStringLiteral("-i"), m_apart, QStringLiteral("-filter_complex"),
                            QStringLiteral("[0:a]aformat=sample_fmts=s16:sample_rates=16000:"
                                           "channel_layouts=mono[m];[m][1:a]concat=n=2:v=0:a=1"),
                            path});
        },
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestScriptAlign::readsEncodings_data()
{
    // A quote mark, a letter with a diaeresis, digits, a blank line between paragraphs, an
    // accented letter and a curly apostrophe.
    const QString text = QStringLiteral("\"Hello, wörld!\nSecond line 1999\n\nNew café don’t.\n");
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QString cr = text;
    cr.replace(u'\n', u'\r');
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << text.toUtf8();
    // The UTF-8 byte order mark before a text with CR LF line ends.
    QTest::newRow("UTF-8 with its mark, CR LF") << QByteArray("\xEF\xBB\xBF") + crlf.toUtf8();
    QTest::newRow("UTF-8, CR alone") << cr.toUtf8();
    QTest::newRow("UTF-16 LE, CR LF") << utf16(crlf, false);
    QTest::newRow("UTF-16 BE") << utf16(text, true);
}

void TestScriptAlign::readsEncodings()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("script.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    std::string error;
    // An empty result carries its reason in error.
    const auto text = engine::readScriptText(path.toStdString(), &error);
    QVERIFY2(text, error.c_str());
    const auto words = engine::scriptWords(*text);
    QStringList written;
    QStringList keys;
    QString ends;
    for (const engine::ScriptWord& w : words) {
        written << QString::fromStdString(w.text);
        keys << QString::fromStdString(w.key);
        // One letter a word: P at a paragraph end, L at another line end, '.' otherwise.
        ends += w.paragraphEnd ? u'P' : w.lineEnd ? u'L' : u'.';
    }
    QCOMPARE(written, QStringList({"\"Hello,", "wörld!", "Second", "line", "1999", "New", "café",
                                   "don’t."}));
    // Keys are lower case without punctuation or accents, with the curly apostrophe made straight
    // and digits kept.
    QCOMPARE(keys,
             QStringList({"hello", "world", "second", "line", "1999", "new", "cafe", "don't"}));
    // wörld! ends a line, 1999 ends a paragraph before the blank line, and don’t. ends the last.
    QCOMPARE(ends, QStringLiteral(".L..P..P"));
}

void TestScriptAlign::alignsWords_data()
{
    // Heard words as "word@start-end" in seconds; expected found count.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("heard");
    QTest::addColumn<int>("found");
    QTest::newRow("every word heard") << "a b c d"
                                      << "a@1-2 b@2-3 c@3-4 d@4-5" << 4;
    QTest::newRow("a word not heard in the middle") << "a b c d"
                                                    << "a@1-2 b@2-3 d@6-7" << 3;
    QTest::newRow("words not heard at both edges") << "x a b y"
                                                   << "a@4-5 b@5-6" << 2;
    // The silence mark and the words z and q are not in the script, so they find no script word.
    QTest::newRow("words heard that the script lacks")
        << "a b c"
        << "<sil>@0-1 a@1-2 z@2-3 b@3-4 q@4-5 c@5-6" << 3;
    QTest::newRow("another word in one's place") << "a b c"
                                                 << "a@1-2 q@2-3 c@3-4" << 2;
    QTest::newRow("nothing heard") << "a b c"
                                   << "" << 0;
    // b and c must fit between a and d with no time between them.
    QTest::newRow("neighbours without room between them") << "a b c d"
                                                          << "a@1-2 d@2-3" << 2;
}

void TestScriptAlign::alignsWords()
{
    QFETCH(QString, script);
    QFETCH(QString, heard);
    QFETCH(int, found);
    const auto words = engine::scriptWords(script.toStdString());
    std::vector<engine::Word> recognized;
    for (const QString& token : heard.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u'@');
        const QStringList times = parts[1].split(u'-');
        recognized.push_back(
            {parts[0].toStdString(), times[0].toDouble(), times[1].toDouble(), 0.9});
    }
    // Every time, found or not, must lie between 0 and this end.
    const double mediaEnd = 10;
    const auto timed = engine::alignScript(words, recognized, mediaEnd);
    QCOMPARE(timed.size(), words.size());
    int count = 0;
    double previousEnd = 0;
    for (size_t i = 0; i < timed.size(); ++i) {
        const engine::TimedScriptWord& t = timed[i];
        // Times never go back, though a word may have no length; 1e-9 allows for rounding.
        QVERIFY2(t.start >= previousEnd - 1e-9 && t.end >= t.start && t.end <= mediaEnd,
                 qPrintable(QStringLiteral("word %1 at %2-%3").arg(i).arg(t.start).arg(t.end)));
        previousEnd = t.end;
        if (!t.found)
            continue;
        ++count;
        // A word found keeps the time it was heard at.
        const auto same = std::find_if(recognized.begin(), recognized.end(),
                                       [&](const auto& w) { return w.text == words[i].key; });
        QVERIFY(same != recognized.end());
        // A found word keeps the start or the end of the first heard word with its key.
        QVERIFY(std::abs(t.start - same->start) < 1e-9 || std::abs(t.end - same->end) < 1e-9);
    }
    QCOMPARE(count, found);
}

void TestScriptAlign::placesWordsBesideTheirLine_data()
{
    // Heard words as "word@start-end" or "word@start-end:confidence" (0.9 without).
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("heard");
    QTest::addColumn<int>("word"); // the script word whose middle is checked
    QTest::addColumn<double>("earliest");
    QTest::addColumn<double>("latest");
    QTest::addColumn<bool>("found");
    // c, unheard after the pause from 1 to 3, must sit at the end of the pause beside d, its
    // middle between 2.5 and 3.0.
    QTest::newRow("a line's first word unheard after a pause")
        << "a b.\nc d e."
        << "a@0-0.5 b@0.5-1 d@3-3.3 e@3.3-3.6" << 2 << 2.5 << 3.0 << false;
    // c, its line's last word, must sit just after b, its middle between 0.6 and 1.2.
    QTest::newRow("a line's last word unheard before a pause")
        << "a b c.\nd e."
        << "a@0-0.3 b@0.3-0.6 d@3-3.3 e@3.3-3.6" << 2 << 0.6 << 1.2 << false;
    // c, inside its line, takes a middle between 1.5 and 2.1 within the pause from 0.6 to 3.
    QTest::newRow("a word unheard inside a line shares the pause")
        << "a b c d."
        << "a@0-0.3 b@0.3-0.6 d@3-3.3" << 2 << 1.5 << 2.1 << false;
    // At 0.1 confidence, "the" heard 2.4 s before a is not taken as found, and is placed close to
    // a.
    QTest::newRow("a line's first word heard far off, doubtfully")
        << "the a b."
        << "the@0.5-0.6:0.1 a@3-3.3 b@3.3-3.6" << 0 << 2.0 << 3.0 << false;
    // At the default confidence of 0.9, the same word is found and keeps its heard time, middle
    // 0.55.
    QTest::newRow("a line's first word heard far off, surely")
        << "the a b."
        << "the@0.5-0.6 a@3-3.3 b@3.3-3.6" << 0 << 0.55 << 0.55 << true;
    // At 0.2 confidence, "the" heard 3.4 s after b is not found and stays near b.
    QTest::newRow("a line's last word heard far off, doubtfully")
        << "a b the."
        << "a@0-0.3 b@0.3-0.6 the@4-4.1:0.2" << 2 << 0.6 << 1.5 << false;
    // b is not found at all, yet takes the time of x, 3.0 to 3.3, where its line begins.
    QTest::newRow("another word heard where a line begins")
        << "a.\nb c d."
        << "a@0-0.3 x@3-3.3 d@3.6-3.9" << 1 << 3.0 << 3.3 << false;
}

void TestScriptAlign::placesWordsBesideTheirLine()
{
    QFETCH(QString, script);
    QFETCH(QString, heard);
    QFETCH(int, word);
    QFETCH(double, earliest);
    QFETCH(double, latest);
    QFETCH(bool, found);
    const auto words = engine::scriptWords(script.toStdString());
    std::vector<engine::Word> recognized;
    static const QRegularExpression token(
        QStringLiteral("^(\\w+)@([\\d.]+)-([\\d.]+)(?::([\\d.]+))?$"));
    for (const QString& t : heard.split(u' ', Qt::SkipEmptyParts)) {
        const auto m = token.match(t);
        QVERIFY2(m.hasMatch(), qPrintable(t));
        recognized.push_back({m.captured(1).toStdString(), m.captured(2).toDouble(),
                              m.captured(3).toDouble(),
                              m.captured(4).isEmpty() ? 0.9 : m.captured(4).toDouble()});
    }
    const auto timed = engine::alignScript(words, recognized, 10);
    QCOMPARE(timed.size(), words.size());
    const engine::TimedScriptWord& t = timed[static_cast<size_t>(word)];
    const double middle = (t.start + t.end) / 2;
    QVERIFY2(middle >= earliest - 1e-9 && middle <= latest + 1e-9,
             qPrintable(QStringLiteral("at %1-%2").arg(t.start).arg(t.end)));
    QCOMPARE(t.found, found);
}

void TestScriptAlign::alignsFixture_data()
{
    // Every tenth word left out and every twentieth word doubled with a word not spoken; a
    // text of the same length that was not spoken at all.
    const QStringList spoken = fx::sentences().split(u' ');
    QStringList edited;
    for (qsizetype i = 0; i < spoken.size(); ++i) {
        if (i % 10 == 5)
            continue;
        edited << spoken[i];
        if (i % 20 == 7)
            edited << QStringLiteral("certainly");
    }
    const QString wrong = QStringLiteral(
        "Once upon a midnight dreary, while I pondered, weak and weary, over many a quaint and "
        "curious volume of forgotten lore, while I nodded, nearly napping, suddenly there came "
        "a tapping, as of some one gently rapping, rapping at my chamber door.");
    // One sentence a line, breaking at each full stop followed by a space.
    const QString lines = fx::sentences().replace(QStringLiteral(". "), QStringLiteral(".\n"));
    QString crlf = lines;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    // Two sentences between the second and the third that are not spoken.
    const QString passage = QStringLiteral("Our train leaves at noon from the old station. "
                                           "Nobody knew where the little green bottle had gone.");
    const QString firstTwo = fx::sentences(2);
    // Relies on fx::sentences(2) being the start of fx::sentences(), so the rest keeps its leading
    // space after the passage.
    const QString withPassage = firstTwo + u' ' + passage + fx::sentences().mid(firstTwo.size());
    // The passage has 18 words, so with 100 spoken words the share found can be at most 100 / 118,
    // about 0.85.
    const double spokenShare =
        double(spoken.size()) / double(spoken.size() + passage.split(u' ').size());

    QTest::addColumn<QString>("media");    // "speech", or "music first": the same after music
    QTest::addColumn<QString>("encoding"); // "UTF-8", or "UTF-16 LE" with its mark
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("unspoken"); // a passage of the script the speech leaves out
    QTest::addColumn<double>("minFound");
    QTest::addColumn<double>("maxFound");
    const QString speech = QStringLiteral("speech");
    const QString utf8 = QStringLiteral("UTF-8");
    QTest::newRow("the text spoken, a line a sentence")
        << speech << utf8 << lines << QString() << 0.9 << 1.0;
    QTest::newRow("the text spoken, CR LF line ends")
        << speech << utf8 << crlf << QString() << 0.9 << 1.0;
    QTest::newRow("the text spoken, in UTF-16")
        << speech << QStringLiteral("UTF-16 LE") << lines << QString() << 0.9 << 1.0;
    QTest::newRow("music before the speech")
        << QStringLiteral("music first") << utf8 << fx::sentences() << QString() << 0.9 << 1.0;
    QTest::newRow("a passage not spoken")
        << speech << utf8 << withPassage << passage << 0.9 * spokenShare << spokenShare;
    QTest::newRow("a tenth left out, a twentieth added")
        << speech << utf8 << edited.join(u' ') << QString() << 0.8 << 1.0;
    // A text never spoken may still find a few common words, up to 0.3 of them.
    QTest::newRow("another text") << speech << utf8 << wrong << QString() << 0.0 << 0.3;
}

void TestScriptAlign::alignsFixture()
{
    QFETCH(QString, media);
    QFETCH(QString, encoding);
    QFETCH(QString, script);
    QFETCH(QString, unspoken);
    QFETCH(double, minFound);
    QFETCH(double, maxFound);
    const bool music = media == u"music first";
    const QString mediaPath = music ? m_music : m_apart;
    const double speechAt = music ? kMusicSeconds : 0; // where the fixture's speech begins
    const QString scriptPath = m_dir.filePath(QStringLiteral("fixture.txt"));
    QFile f(scriptPath);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The UTF-16 row writes little-endian with its mark; every other row writes UTF-8 without one.
    f.write(encoding == u"UTF-16 LE" ? utf16(script, false) : script.toUtf8());
    f.close();
    // Each row writes to its own directory, named after its data tag.
    const QString out = m_dir.filePath(QStringLiteral("out-") + QTest::currentDataTag());
    const EngineRun r =
        runEngine({QStringLiteral("--script"), scriptPath, QStringLiteral("--language"),
                   QStringLiteral("English"), QStringLiteral("--output_format"),
                   QStringLiteral("tsv"), QStringLiteral("--output_dir"), out, mediaPath});
    QVERIFY2(r.exitCode == 0, r.err.constData());

    // The count of words found comes just before the last figure.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.last(), QByteArray(" 100%"));
    static const QRegularExpression counted(
        QStringLiteral("^script words found: (\\d+) of (\\d+)$"));
    const auto m = counted.match(QString::fromUtf8(lines[lines.size() - 2]));
    QVERIFY2(m.hasMatch(), lines[lines.size() - 2].constData());
    // simplified() turns every line end, CR LF included, into one space, so this split gives the
    // script's words as written.
    const QStringList written = script.simplified().split(u' ');
    QCOMPARE(m.captured(2).toInt(), written.size());
    const double share = m.captured(1).toDouble() / written.size();
    qInfo("%s: %.0f%% of the script's words found", QTest::currentDataTag(), share * 100);
    QVERIFY2(share >= minFound && share <= maxFound, qPrintable(QString::number(share)));

    // Every script word once, as written, in order, with times that never go back; the cues
    // of the result are the same words.
    const QString name = QFileInfo(mediaPath).completeBaseName();
    // The words file holds one row per script word, heard or not.
    const QList<TimedWord> words =
        readWords(QDir(out).filePath(name + QStringLiteral(".words.tsv")));
    QStringList got;
    qint64 previousEnd = 0;
    for (const TimedWord& w : words) {
        got << w.word;
        QVERIFY2(w.start >= previousEnd && w.end >= w.start, qPrintable(w.word));
        previousEnd = w.end;
    }
    QCOMPARE(got, written);
    QCOMPARE(readCueWords(QDir(out).filePath(name + QStringLiteral(".tsv"))), written);

    // A passage the speech leaves out: each of its words unheard, with a time of its own
    // between the heard words around the passage.
    qsizetype from = written.size();
    qsizetype to = written.size();
    // from and to stay at the end when there is no passage, so no word is set aside below.
    if (!unspoken.isEmpty()) {
        const QStringList passage = unspoken.split(u' ');
        for (from = 0; from + passage.size() <= written.size(); ++from)
            if (written.mid(from, passage.size()) == passage)
                break;
        QVERIFY(from + passage.size() <= written.size());
        to = from + passage.size();
        // The nearest words heard, with a confidence above 0, on each side of the passage.
        qsizetype before = from - 1;
        while (before >= 0 && words[before].confidence <= 0)
            --before;
        qsizetype after = to;
        while (after < words.size() && words[after].confidence <= 0)
            ++after;
        QVERIFY2(before >= 0 && after < words.size(), "no word heard around the passage");
        for (qsizetype i = from; i < to; ++i) {
            const TimedWord& w = words[i];
            // An unheard word has confidence exactly 0 and a time of some length between its heard
            // neighbours.
            QVERIFY2(w.confidence == 0 && w.start >= words[before].end && w.end > w.start &&
                         w.end <= words[after].start,
                     qPrintable(QStringLiteral("%1 at %2-%3, confidence %4, between %5 and %6")
                                    .arg(w.word)
                                    .arg(w.start)
                                    .arg(w.end)
                                    .arg(w.confidence)
                                    .arg(words[before].end)
                                    .arg(words[after].start)));
        }
    }

    // Where the script is the spoken text, the passage aside, each sentence's first word
    // starts near its speech: after music, not inside it.
    QList<qsizetype> spokenAt;
    QStringList rest;
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (i >= from && i < to)
            continue;
        spokenAt << i;
        rest << written[i];
    }
    // Rows whose script differs from the spoken text, edits and other text, stop here.
    if (rest != fx::sentences().split(u' '))
        return;
    QList<double> errors;
    qsizetype at = 0;
    const QStringList sentences = fx::sentences().split(QStringLiteral(". "));
    // at is the index in spokenAt of the first word of sentence s, moved on by each sentence's
    // word count.
    for (qsizetype s = 0; s < sentences.size() && s < m_starts.size(); ++s) {
        // Milliseconds in the words file become seconds, compared with the sentence start shifted
        // by the music.
        errors << std::abs(words[spokenAt[at]].start / 1000.0 - (speechAt + m_starts[s]));
        at += sentences[s].split(u' ').size();
    }
    qInfo("sentence starts: median error %.3f s, 95th percentile %.3f s over %lld",
          percentile(errors, 0.5), percentile(errors, 0.95), static_cast<long long>(errors.size()));
    // The worst sentence start must be within a quarter of a second.
    QVERIFY2(percentile(errors, 1.0) <= 0.25, qPrintable(QString::number(percentile(errors, 1.0))));
}

void TestScriptAlign::timesDigitsAndNames()
{
    // Numbers in digits and names no dictionary holds, spoken and written.
    const QString text =
        QStringLiteral("In 1999 Zbigniew Kowalczyk moved to Ottawa with 42 boxes.");
    QString error;
    const QString wav = fx::cached(
        QStringLiteral("script-digits.wav"),
        [&](const QString& path) {
            // The en-us voice with the klatt variant reads the same text that is written as the
            // script.
            return fx::run(QStringLiteral(KSG_ESPEAK),
                           {QStringLiteral("-v"), QStringLiteral("en-us+klatt"),
                            QStringLiteral("-w"), path, text});
        },
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString scriptPath = m_dir.filePath(QStringLiteral("digits.txt"));
    QFile f(scriptPath);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    const QString out = m_dir.filePath(QStringLiteral("out-digits"));
    const EngineRun r = runEngine(
        {QStringLiteral("--script"), scriptPath, QStringLiteral("--output_dir"), out, wav});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QList<TimedWord> words =
        readWords(QDir(out).filePath(QStringLiteral("script-digits.words.tsv")));
    // One row per script word, counting the digits and names as single words.
    QCOMPARE(words.size(), text.split(u' ').size());
    // The number takes the time of the words it is said as, well over a short word's.
    for (const QString& which :
         {QStringLiteral("1999"), QStringLiteral("Kowalczyk"), QStringLiteral("42")}) {
        const auto w = std::find_if(words.begin(), words.end(),
                                    [&](const TimedWord& t) { return t.word == which; });
        QVERIFY(w != words.end());
        // 1999, Kowalczyk and 42 each need at least 250 ms.
        QVERIFY2(w->end - w->start >= 250,
                 qPrintable(QStringLiteral("%1 %2-%3").arg(which).arg(w->start).arg(w->end)));
    }
    QVERIFY2(r.out.contains("script words found: "), r.out.constData());
    // The found count line is logged, not checked.
    const qsizetype at = r.out.indexOf("script words found: ");
    qInfo("%s", r.out.mid(at, r.out.indexOf('\n', at) - at).constData());
}

void TestScriptAlign::refusesBadScripts_data()
{
    // A null string, not an empty one, means no file is written.
    QTest::addColumn<QString>("script"); // "" for a file that is not there
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no such file") << QString() << QString() << 1;
    QTest::newRow("only punctuation and spaces") << QStringLiteral(" \n -- \r\n") << QString() << 1;
    QTest::newRow("another language") << QStringLiteral("Hola.") << QStringLiteral("Spanish") << 2;
}

void TestScriptAlign::refusesBadScripts()
{
    QFETCH(QString, script);
    QFETCH(QString, language);
    QFETCH(int, exitCode);
    QString path = m_dir.filePath(QStringLiteral("absent.txt"));
    // The QFile is closed when it goes out of scope at the end of this block, before the engine
    // reads the file.
    if (!script.isNull()) {
        path = m_dir.filePath(QStringLiteral("bad.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script.toUtf8());
    }
    QStringList args{QStringLiteral("--script"), path};
    if (!language.isEmpty())
        args << QStringLiteral("--language") << language;
    const QString out = m_dir.filePath(QStringLiteral("out-bad-") + QTest::currentDataTag());
    args << QStringLiteral("--output_dir") << out << m_apart;
    const EngineRun r = runEngine(args);
    QCOMPARE(r.exitCode, exitCode);
    // Every refusal starts its message with the engine's name and leaves no result for the speech.
    QVERIFY2(r.err.startsWith("whisper-faster: "), r.err.constData());
    QVERIFY(!QFile::exists(QDir(out).filePath(QStringLiteral("script-apart.tsv"))));
}

QTEST_GUILESS_MAIN(TestScriptAlign)
#include "test_scriptalign.moc"
