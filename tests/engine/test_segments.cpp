/*
 * Tests how engine::buildSegments turns timed recognizer words into timed, cased and punctuated
 * segments, and how those segments are written out as TSV text and words text. The static helper
 * speech() builds recognizer output from a short script of words and pause markers. timedTexts()
 * and texts() flatten the resulting segments into strings, so one QCOMPARE checks a whole result.
 * Most rows give exact expected segments; the random-speech test instead checks rules that must
 * hold for any input and any SegmentLimits. The last slots cover the WordCase name list loaded
 * from a file, the two TSV formats and the atomic file write.
 */
#include "resultfile.h"
#include "segments.h"
#include "wordcase.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>

using engine::Segment;
using engine::SegmentLimits;
using engine::Word;

// QTest data columns can hold only registered metatypes, so without these two declarations the
// addColumn calls for word vectors and limits would not compile.
Q_DECLARE_METATYPE(std::vector<Word>)
Q_DECLARE_METATYPE(SegmentLimits)

class TestSegments : public QObject
{
    Q_OBJECT

private slots:
    void spokenText_data();
    void spokenText();
    void grouping_data();
    void grouping();
    void cutsOverLongSpeech_data();
    void cutsOverLongSpeech();
    void rulesHoldOnLongSpeech_data();
    void rulesHoldOnLongSpeech();
    void namesTakeTheirCase_data();
    void namesTakeTheirCase();
    void wordsFileMatchesResult();
    void atomicWriteReplacesWholeFile();
};

// Each row maps one recognizer token to the text it contributes: markers and bracketed noises give
// an empty string, and a "(2)" variant suffix is stripped. A token that is wholly in parentheses,
// such as "(x)", is kept as it is.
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

// Recognizer output from a script: words of wordSeconds each from 0 s on, each starting
// where the one before ends, or overlap seconds earlier; a "|N" between them is a pause of
// N ms, filled with a silence token as the recognizer does.
static std::vector<Word> speech(const QString& script, double wordSeconds = 0.3, double overlap = 0)
{
    std::vector<Word> out;
    double t = 0;
    for (const QString& token : script.split(u' ', Qt::SkipEmptyParts)) {
        if (token.startsWith(u'|')) {
            const double pause = token.mid(1).toDouble() / 1000.0;
            // Trace of "we went home |500 and slept" at 0.3 s per word: we 0–0.3, went 0.3–0.6,
            // home 0.6–0.9, silence 0.9–1.4, and 1.4–1.7, slept 1.7–2.0. These times appear as 0
            // 900 and 1400 2000 in the grouping rows.
            out.push_back({"<sil>", t, t + pause});
            t += pause;
        } else {
            out.push_back({token.toStdString(), t, t + wordSeconds});
            // With overlap 0.05 and 0.35 s words, each word starts 0.3 s after the one before, so
            // it begins 0.05 s before that word ends.
            t += wordSeconds - overlap;
        }
    }
    return out;
}

// Each entry is "startMs endMs text", so a failed comparison prints every segment together with
// its times.
static QStringList timedTexts(const std::vector<Segment>& segments)
{
    QStringList out;
    for (const Segment& s : segments)
        out << QStringLiteral("%1 %2 %3")
                   .arg(s.startMs)
                   .arg(s.endMs)
                   .arg(QString::fromStdString(s.text));
    return out;
}

// Only the texts are kept, for tests that care where the cuts fall but not about timings.
static QStringList texts(const std::vector<Segment>& segments)
{
    QStringList out;
    for (const Segment& s : segments)
        out << QString::fromStdString(s.text);
    return out;
}

void TestSegments::grouping_data()
{
    QTest::addColumn<std::vector<Word>>("input");
    QTest::addColumn<double>("mediaEnd");
    QTest::addColumn<QStringList>("expected"); // "start end text"

    // The segment starts at the first spoken word (0.2 s → 200) and ends at "world" (1500). The
    // end marker and the noise after it extend nothing.
    QTest::addRow("markers dropped, capital first")
        << std::vector<Word>{{"<s>", 0, 0.2},      {"hello", 0.2, 0.6}, {"<sil>", 0.6, 0.8},
                             {"the(2)", 0.8, 1.0}, {"world", 1.0, 1.5}, {"[NOISE]", 1.5, 1.7},
                             {"</s>", 1.7, 1.9}}
        << 0.0 << QStringList{"200 1500 Hello the world."};
    // The span is 0.9 + 0.49 + 0.6 = 1.99 s, one segment. A 500 ms pause splits without a full
    // stop or a capital, and a 600 ms pause ends the sentence as well.
    QTest::addRow("a pause under half a second does not split")
        << speech("we went home |490 and slept") << 0.0
        << QStringList{"0 1990 We went home and slept."};
    QTest::addRow("half a second splits, the next part continues in lower case")
        << speech("we went home |500 and slept") << 0.0
        << QStringList{"0 900 We went home", "1400 2000 and slept."};
    QTest::addRow("a sentence pause gives a capital")
        << speech("we went home |600 the next day") << 0.0
        << QStringList{"0 900 We went home.", "1500 2400 The next day."};
    // "i" and its contractions take a capital even mid-segment, while "it's" and "ice" do not. The
    // 550 ms pause splits but does not end the sentence.
    QTest::addRow("the pronoun is capitalized everywhere")
        << speech("so i think i'm(2) right |700 i'd say i'll go if i've time |550 i was "
                  "tired |700 it's nice ice")
        << 0.0
        << QStringList{"0 1500 So I think I'm right.", "2200 4300 I'd say I'll go if I've time",
                       "4850 5750 I was tired.", "6450 7350 It's nice ice."};
    // "everyone" sits between a 600 ms and a 900 ms pause, so it joins the earlier part across the
    // shorter pause. The merged segment therefore ends at 1.2 + 0.3 = 1.5 s.
    QTest::addRow("a lone word joins the side with the shorter pause, before")
        << speech("good morning |600 everyone |900 please sit down") << 0.0
        << QStringList{"0 1500 Good morning everyone.", "2400 3300 Please sit down."};
    QTest::addRow("a lone word joins the side with the shorter pause, after")
        << speech("good morning |900 please |600 sit down") << 0.0
        << QStringList{"0 600 Good morning.", "1500 3000 Please sit down."};
    QTest::addRow("a lone first word joins the next")
        << speech("hello |800 how are you") << 0.0 << QStringList{"0 2000 Hello how are you."};
    // The long sentence cannot take "yes", so the word crosses the longer 900 ms pause to join
    // "thank you".
    QTest::addRow("a lone word joins the far side when the near one is full")
        << speech("the garden behind the old house was full of roses and tall grass that nobody "
                  "had cut |700 yes |900 thank you")
        << 0.0
        << QStringList{"0 5100 The garden behind the old house was full of roses and tall grass "
                       "that nobody had cut.",
                       "5800 7600 Yes thank you."};
    // With neither neighbour able to take it, "Yes." stands alone from 6100 to 6400.
    QTest::addRow("a lone word stays when both neighbours are full")
        << speech("the garden behind the old house was full of roses and tall grass that nobody "
                  "had cut |1000 yes |1000 after that the gardener came every week and cut the "
                  "grass and the hedges by the road")
        << 0.0
        << QStringList{"0 5100 The garden behind the old house was full of roses and tall grass "
                       "that nobody had cut.",
                       "6100 6400 Yes.",
                       "7400 12500 After that the gardener came every week and cut the grass and "
                       "the hedges by the road."};
    QTest::addRow("a single word") << speech("hello") << 0.0 << QStringList{"0 300 Hello."};
    // Unclamped, the eighth word would end at 7 × 0.3 + 0.35 = 2.45 s while the ninth starts at
    // 2.4 s. The expected segments instead meet at 2450, so the second segment's start is pushed
    // to the first one's end.
    QTest::addRow("overlapping words give segments that do not overlap")
        << speech("alpha bravo delta gamma sigma omega kappa theta lemon mango peach melon grape "
                  "olive onion bacon",
                  0.35, 0.05)
        << 0.0
        << QStringList{"0 2450 Alpha bravo delta gamma sigma omega kappa theta",
                       "2450 4850 lemon mango peach melon grape olive onion bacon."};
    // "end" is cut at the 10 s media end, and "after" starts past it and is dropped.
    QTest::addRow("clamped to the media end")
        << std::vector<Word>{{"the", 9.2, 9.4}, {"end", 9.5, 10.4}, {"after", 10.5, 10.9}} << 10.0
        << QStringList{"9200 10000 The end."};
    QTest::addRow("only silence") << std::vector<Word>{{"<sil>", 0, 3}, {"[NOISE]", 3, 4}} << 0.0
                                  << QStringList{};
}

void TestSegments::grouping()
{
    QFETCH(std::vector<Word>, input);
    QFETCH(double, mediaEnd);
    QFETCH(QStringList, expected);
    // In the rows with mediaEnd 0, no segment end is clamped.
    QCOMPARE(timedTexts(engine::buildSegments(input, mediaEnd)), expected);
}

void TestSegments::cutsOverLongSpeech_data()
{
    // Each script is one stretch without a pause of half a second, too long for one segment.
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("wordSeconds");
    QTest::addColumn<QStringList>("expected");

    // The cut falls at the 250 ms pause, the longest in the stretch, rather than at the earlier
    // 100 ms one.
    QTest::addRow("at the longest pause, not where the limit is reached")
        << "we walked along the river |100 until the road turned |250 towards the old mill "
           "where |100 the miller kept his horses and his dogs"
        << 0.3
        << QStringList{"We walked along the river until the road turned",
                       "towards the old mill where the miller kept his horses and his dogs."};
    QTest::addRow("at the longest pause though it leaves the pieces unequal")
        << "she said that the letter |300 had come from her brother in the north |50 and that "
           "he would arrive on the morning train"
        << 0.3
        << QStringList{"She said that the letter", "had come from her brother in the north and "
                                                   "that he would arrive on the morning train."};
    QTest::addRow("at the longest pause when the duration is the limit")
        << "one two three four five |200 six seven eight nine |100 ten eleven twelve thirteen "
           "fourteen"
        << 0.6
        << QStringList{"One two three four five",
                       "six seven eight nine ten eleven twelve thirteen fourteen."};
    // Both pauses are 150 ms, and cutting at the second gives 10 and 9 words instead of 3 and 16.
    QTest::addRow("equal pauses: the balanced cut")
        << "after the storm |150 the villagers walked down to the harbour |150 to see what was "
           "left of the boats and nets"
        << 0.3
        << QStringList{"After the storm the villagers walked down to the harbour",
                       "to see what was left of the boats and nets."};
    // Sixteen words with no pauses at all are cut into eight and eight.
    QTest::addRow("no pauses: even halves")
        << "alpha bravo delta gamma sigma omega kappa theta lemon mango peach melon grape olive "
           "onion bacon"
        << 0.3
        << QStringList{"Alpha bravo delta gamma sigma omega kappa theta",
                       "lemon mango peach melon grape olive onion bacon."};
    // Cutting at the 450 ms pause would leave "nevertheless" alone, so the cut moves to the 100 ms
    // pause.
    QTest::addRow("no lone word even at the longest pause")
        << "nevertheless |450 the garden behind the house |100 was full of roses and tall grass "
           "that nobody had cut"
        << 0.3
        << QStringList{"Nevertheless the garden behind the house",
                       "was full of roses and tall grass that nobody had cut."};
    // The two 200 ms pauses are chosen over the three 80 ms ones.
    QTest::addRow("three pieces at the two longest pauses")
        << "the train left the station at seven |80 and by nine it had crossed the wide river "
           "|200 the passengers were tired and hungry |80 but nobody on board complained |200 "
           "because the view from the windows was beautiful |80 all the way"
        << 0.3
        << QStringList{
               "The train left the station at seven and by nine it had crossed the wide river",
               "the passengers were tired and hungry but nobody on board complained",
               "because the view from the windows was beautiful all the way."};
}

void TestSegments::cutsOverLongSpeech()
{
    QFETCH(QString, script);
    QFETCH(double, wordSeconds);
    QFETCH(QStringList, expected);
    // Default mediaEnd and limits apply here, so the rows depend on the default limits.
    QCOMPARE(texts(engine::buildSegments(speech(script, wordSeconds))), expected);
}

void TestSegments::rulesHoldOnLongSpeech_data()
{
    QTest::addColumn<int>("wordCount");
    QTest::addColumn<double>("longestPause");
    QTest::addColumn<SegmentLimits>("limits");

    QTest::addRow("pauses of every length") << 3000 << 2.0 << SegmentLimits{};
    QTest::addRow("narrow limits") << 3000 << 2.0 << SegmentLimits{0.3, 0.8, 3.0, 42};
    // Two hours of speech with no pause of half a second: one stretch of 25000 words to cut.
    QTest::addRow("two hours without a long pause") << 25000 << 0.4 << SegmentLimits{};
}

void TestSegments::rulesHoldOnLongSpeech()
{
    QFETCH(int, wordCount);
    QFETCH(double, longestPause);
    QFETCH(SegmentLimits, limits);

    // Random speech: words of 1 to 13 letters (never the pronoun), pauses mostly short, some
    // words starting a little before the previous one ends.
    const char* vocabulary[] = {
        "a",      "to",      "the",      "tea",          "house",         "little", "table",
        "garden", "morning", "splendid", "conversation", "extraordinary", "of"};
    // The fixed seed makes the speech the same on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::vector<Word> input;
    double t = 0;
    for (int i = 0; i < wordCount; ++i) {
        // Word lengths run from 0.1 s to 0.55 s in 0.05 s steps.
        const double length = 0.1 + 0.05 * static_cast<double>(random() % 10);
        input.push_back({vocabulary[random() % std::size(vocabulary)], t, t + length});
        t += length;
        // Out of 20 rolls, 0 moves the next start back 0.02 s, giving an overlap. Rolls 1 to 5 add
        // a pause of up to 0.999 × longestPause, and roll 1 also inserts a 0.1 s silence token
        // ending at the new time.
        const unsigned roll = random() % 20;
        if (roll == 0)
            t -= 0.02;
        else if (roll < 6)
            t += longestPause * static_cast<double>(random() % 1000) / 1000.0;
        if (roll == 1)
            input.push_back({"<sil>", t - 0.1, t});
    }
    // These pointers into input stay valid because input is not changed after this point. They
    // list the words the segments must contain, in order.
    std::vector<const Word*> spoken;
    for (const Word& w : input)
        if (w.text != "<sil>")
            spoken.push_back(&w);
    // An overlap between two words counts as a pause of 0, never a negative one.
    auto pause = [&](size_t after) {
        return std::max(0.0, spoken[after + 1]->start - spoken[after]->end);
    };

    const auto segments = engine::buildSegments(input, 0, limits);
    const auto maxMs = static_cast<int64_t>(std::llround(limits.maxDuration * 1000));
    // The character limit is on the words; a sentence's full stop comes on top.
    auto bare = [](const Segment& s) {
        return s.text.ends_with('.') ? s.text.substr(0, s.text.size() - 1) : s.text;
    };
    // Two adjacent segments could have been merged if their bare texts, plus one joining space,
    // fit maxChars and the span from the first start to the second end fits maxDuration.
    auto fits = [&](const Segment& a, const Segment& b) {
        return bare(a).size() + 1 + bare(b).size() <= limits.maxChars &&
               b.endMs - a.startMs <= maxMs;
    };
    size_t next = 0; // the first spoken word not yet found in a segment
    int64_t previousEnd = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        const QByteArray where = QByteArray::number(static_cast<qlonglong>(k)) + ": " +
                                 QByteArray::fromStdString(s.text);
        // Segments come in time order, do not overlap, and each lasts longer than zero.
        QVERIFY2(s.startMs >= previousEnd && s.endMs > s.startMs, where);
        previousEnd = s.endMs;
        QVERIFY2(bare(s).size() <= limits.maxChars && s.endMs - s.startMs <= maxMs, where);

        // The words joined are the text, each inside the segment and after the one before.
        std::string joined;
        int64_t wordStart = s.startMs;
        // Each word stays inside its segment, never starts before the word before it, and never
        // ends before it starts.
        for (const engine::SegmentWord& w : s.words) {
            joined += (joined.empty() ? "" : " ") + w.text;
            QVERIFY2(w.startMs >= wordStart && w.startMs <= w.endMs && w.endMs <= s.endMs, where);
            wordStart = w.startMs;
        }
        QCOMPARE(joined, s.text);

        // Matching each word, lower-cased, against the next spoken word proves that none is lost,
        // repeated or reordered. The final stop is already removed by bare().
        const QStringList words = QString::fromStdString(bare(s)).split(u' ');
        const size_t first = next;
        for (const QString& word : words) {
            QVERIFY2(next < spoken.size(), where);
            QCOMPARE(word.toLower().toStdString(), spoken[next]->text);
            ++next;
        }
        // A capital where the pause before says a sentence starts, and nowhere else.
        const bool sentenceStart = k == 0 || pause(first - 1) >= limits.sentencePause;
        QVERIFY2(words.first().front().isUpper() == sentenceStart, where);
        // A full stop where the pause after says the sentence ends, and nowhere else.
        const bool sentenceEnd = next == spoken.size() || pause(next - 1) >= limits.sentencePause;
        QVERIFY2(s.text.ends_with('.') == sentenceEnd, where);
        for (const QString& word : words.mid(1))
            QVERIFY2(word.front().isLower(), where);
        // A long pause inside a segment only where a lone word was joined across it: cut at
        // such pauses, the segment has no more than one part of several words.
        int longParts = 0;
        // The segment's words are split at every pause of at least minPause, and only parts of two
        // or more words are counted. For example, "a b" + long pause + "c" counts 1.
        for (size_t partStart = first, i = first; i < next; ++i) {
            // The i + 1 == next case closes the last part, which has no pause after it inside the
            // segment.
            if (i + 1 == next || pause(i) >= limits.minPause) {
                longParts += i > partStart ? 1 : 0;
                partStart = i + 1;
            }
        }
        QVERIFY2(longParts <= 1, where);
        // A lone word only when neither neighbour can take it.
        if (words.size() == 1) {
            QVERIFY2(k == 0 || !fits(segments[k - 1], s), where);
            QVERIFY2(k + 1 == segments.size() || !fits(s, segments[k + 1]), where);
        }
    }
    // Every spoken word ended up in some segment.
    QCOMPARE(next, spoken.size());
}

void TestSegments::namesTakeTheirCase_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::addRow("names and days") << "mister john dashwood came on monday"
                                    << "Mister John Dashwood came on Monday.";
    QTest::addRow("a word also written in lower case stays") << "in march we may go"
                                                             << "In march we may go.";
    QTest::addRow("the list's own capitals") << "the nasa team and i"
                                             << "The NASA team and I.";
    QTest::addRow("a word the list lacks") << "the zyzzyva flew"
                                           << "The zyzzyva flew.";
}

void TestSegments::namesTakeTheirCase()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile list(dir.filePath("words"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Dashwood\r\nJohn\nJohn's\nMarch\nMonday\nNASA\nI\nmarch\nmay\nMay\nteam\n");
    list.close();
    const auto casing = engine::WordCase::load(list.fileName().toStdString());
    QCOMPARE(casing.size(), size_t(6)); // Dashwood, John, John's, Monday, NASA, I
    // The casing list is passed by pointer as the fourth argument, after default mediaEnd and
    // limits.
    const auto segments = engine::buildSegments(speech(script), 0, {}, &casing);
    QCOMPARE(segments.size(), size_t(1));
    QCOMPARE(QString::fromStdString(segments[0].text), expected);

    // Without a list, names stay as the recognizer gave them.
    const engine::WordCase none = engine::WordCase::load(dir.filePath("missing").toStdString());
    QVERIFY(none.empty());
    const auto plain = engine::buildSegments(speech(script), 0, {}, &none);
    // Only the case of letters may differ from the cased result; the words and punctuation match.
    QCOMPARE(QString::fromStdString(plain[0].text).toLower(), expected.toLower());
}

void TestSegments::wordsFileMatchesResult()
{
    // Confidences alternate 0.9876 and 0.25 by index, the silence token included. 0.9876 is
    // written with three decimals as "0.988", and each word line shows the word with its capital
    // and full stop.
    std::vector<Word> input = speech("we went home |700 the next day");
    for (size_t i = 0; i < input.size(); ++i)
        input[i].confidence = i % 2 ? 0.25 : 0.9876;
    const auto segments = engine::buildSegments(input);
    QCOMPARE(QString::fromStdString(engine::tsvText(segments)),
             QString("start\tend\ttext\n0\t900\tWe went home.\n1600\t2500\tThe next day.\n"));
    QCOMPARE(QString::fromStdString(engine::wordsText(segments)),
             QString("start\tend\tword\tconfidence\n"
                     "0\t300\tWe\t0.988\n300\t600\twent\t0.250\n600\t900\thome.\t0.988\n"
                     "1600\t1900\tThe\t0.988\n1900\t2200\tnext\t0.250\n2200\t2500\tday.\t0.988\n"));
    // The words file sits beside the result, with ".tsv" replaced by ".words.tsv".
    QCOMPARE(engine::wordsPath("out/talk.tsv"), std::string("out/talk.words.tsv"));
}

void TestSegments::atomicWriteReplacesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath("talk.tsv").toStdString();
    std::string error;
    QVERIFY(engine::writeFileAtomically(path, "old content that is longer\n", &error));
    const std::string text =
        engine::tsvText({{0, 1500, "Hello\tthere", {}}, {2000, 2600, "Bye", {}}});
    QVERIFY2(engine::writeFileAtomically(path, text, &error), error.c_str());

    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("start\tend\ttext\n0\t1500\tHello there\n2000\t2600\tBye\n"));
    // Nothing else is left in the folder, no temporary file either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"talk.tsv"});
    // A folder that does not exist makes the write return false.
    QVERIFY(!engine::writeFileAtomically(dir.filePath("missing/x.tsv").toStdString(), "x", &error));
}

// The test runs without a GUI application, and the .moc include supplies the Q_OBJECT code for a
// class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSegments)
#include "test_segments.moc"
