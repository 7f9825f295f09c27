#include "resultfile.h"
#include "segments.h"

#include <QTemporaryDir>
#include <QtTest>

using engine::Segment;
using engine::Word;

Q_DECLARE_METATYPE(std::vector<Word>)

class TestSegments : public QObject
{
    Q_OBJECT

private slots:
    void spokenText_data();
    void spokenText();
    void grouping_data();
    void grouping();
    void limitsHoldOnLongSpeech();
    void atomicWriteReplacesWholeFile();
};

void TestSegments::spokenText_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("text");
    QTest::addRow("word") << "house"
                          << "house";
    QTest::addRow("alternate pronunciation") << "the(2)"
                                             << "the";
    QTest::addRow("apostrophe") << "o'clock"
                                << "o'clock";
    QTest::addRow("utterance start") << "<s>"
                                     << "";
    QTest::addRow("utterance end") << "</s>"
                                   << "";
    QTest::addRow("silence") << "<sil>"
                             << "";
    QTest::addRow("noise") << "[NOISE]"
                           << "";
    QTest::addRow("spoken noise") << "[SPEECH]"
                                  << "";
    QTest::addRow("parenthesis that is no variant") << "(x)"
                                                    << "(x)";
}

void TestSegments::spokenText()
{
    QFETCH(QString, token);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(engine::spokenText(token.toStdString())), text);
}

static std::vector<Word> words(std::initializer_list<Word> list)
{
    return list;
}

void TestSegments::grouping_data()
{
    QTest::addColumn<std::vector<Word>>("input");
    QTest::addColumn<double>("mediaEnd");
    QTest::addColumn<QStringList>("expected"); // "start end text"

    QTest::addRow("markers dropped, capital first")
        << words({{"<s>", 0, 0.2},
                  {"hello", 0.2, 0.6},
                  {"<sil>", 0.6, 0.8},
                  {"the(2)", 0.8, 1.0},
                  {"world", 1.0, 1.5},
                  {"[NOISE]", 1.5, 1.7},
                  {"</s>", 1.7, 1.9}})
        << 0.0 << QStringList{"200 1500 Hello the world"};
    QTest::addRow("pause of half a second splits")
        << words({{"one", 0, 0.5}, {"two", 1.0, 1.4}, {"three", 1.8, 2.2}}) << 0.0
        << QStringList{"0 500 One", "1000 2200 Two three"};
    QTest::addRow("a shorter pause does not")
        << words({{"one", 0, 0.5}, {"<sil>", 0.5, 0.99}, {"two", 0.99, 1.4}}) << 0.0
        << QStringList{"0 1400 One two"};
    QTest::addRow("pronoun capitalized")
        << words({{"so", 0, 0.2}, {"i", 0.2, 0.3}, {"think", 0.3, 0.5}, {"i'm", 0.5, 0.7}}) << 0.0
        << QStringList{"0 700 So I think I'm"};
    QTest::addRow("clamped to the media end") << words({{"end", 9.5, 10.4}, {"after", 10.5, 10.9}})
                                              << 10.0 << QStringList{"9500 10000 End"};
    QTest::addRow("only silence") << words({{"<sil>", 0, 3}, {"[NOISE]", 3, 4}}) << 0.0
                                  << QStringList{};
}

void TestSegments::grouping()
{
    QFETCH(std::vector<Word>, input);
    QFETCH(double, mediaEnd);
    QStringList got;
    for (const Segment& s : engine::buildSegments(input, mediaEnd))
        got << QStringLiteral("%1 %2 %3")
                   .arg(s.startMs)
                   .arg(s.endMs)
                   .arg(QString::fromStdString(s.text));
    QFETCH(QStringList, expected);
    QCOMPARE(got, expected);
}

void TestSegments::limitsHoldOnLongSpeech()
{
    // Two minutes of speech without a pause: every segment stays within 7 s and 80
    // characters, they follow each other without overlap, and no word is lost.
    std::vector<Word> input;
    const char* vocabulary[] = {"a", "little", "extraordinary", "tea", "conversation"};
    double t = 0;
    for (int i = 0; i < 400; ++i) {
        const double length = 0.1 + 0.05 * (i % 7);
        input.push_back({vocabulary[i % 5], t, t + length});
        t += length + 0.02;
    }
    const auto segments = engine::buildSegments(input);
    QVERIFY(segments.size() > 10);
    size_t wordsOut = 0;
    int64_t previousEnd = 0;
    for (const Segment& s : segments) {
        QVERIFY2(s.endMs - s.startMs <= 7000, s.text.c_str());
        QVERIFY2(s.text.size() <= 80, s.text.c_str());
        QVERIFY(s.startMs >= previousEnd);
        previousEnd = s.endMs;
        wordsOut += QString::fromStdString(s.text).split(u' ').size();
    }
    QCOMPARE(wordsOut, input.size());
}

void TestSegments::atomicWriteReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath("talk.tsv").toStdString();
    std::string error;
    QVERIFY(engine::writeFileAtomically(path, "old content that is longer\n", &error));
    const std::string text = engine::tsvText({{0, 1500, "Hello\tthere"}, {2000, 2600, "Bye"}});
    QVERIFY2(engine::writeFileAtomically(path, text, &error), error.c_str());

    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("start\tend\ttext\n0\t1500\tHello there\n2000\t2600\tBye\n"));
    // Nothing else is left in the folder, no temporary file either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"talk.tsv"});
    QVERIFY(!engine::writeFileAtomically(dir.filePath("missing/x.tsv").toStdString(), "x", &error));
}

QTEST_GUILESS_MAIN(TestSegments)
#include "test_segments.moc"
