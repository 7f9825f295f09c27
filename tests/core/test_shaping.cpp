/*
 * Tests for shapeCues and displayLength, the step that turns the engine's cues into readable
 * subtitles. Each data-driven slot passes cues and ShapingRules to shapeCues and compares the
 * result with expected strings that render() builds, as "start end text" in milliseconds with '|'
 * for each line break. The rows cover display length, balanced line breaking, splitting by length
 * or by time, cues with word times, joining or lengthening short cues, reading speed, tidying of
 * spaces and overlaps, and the switch that turns shaping off. A final slot builds 20000 seeded
 * random cues and checks rules that must hold for any input under three rule sets.
 */
#include "cuewords.h"
#include "shaping.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

// Shaping the engine's cues into readable subtitles.
class TestShaping : public QObject
{
    Q_OBJECT

private slots:
    // Each slot ending in _data adds named rows, and QTest runs the slot with the same name minus
    // the suffix once per row, fetching the columns with QFETCH.
    void displayLengths_data();
    void displayLengths();
    void lineBreaking_data();
    void lineBreaking();
    void splitting_data();
    void splitting();
    void withWords_data();
    void withWords();
    void shortCues_data();
    void shortCues();
    void readingSpeed_data();
    void readingSpeed();
    void tidying_data();
    void tidying();
    void disabledKeepsCuesAsTheyAre();
    void invariantsOverGeneratedInput();
};

namespace {

// A cue as "start end text", times in milliseconds and each line break shown as '|'.
QStringList render(const TSubs& cues)
{
    // Times are rounded to whole milliseconds with qRound64, so a start stored as 2.1 s prints as
    // 2100 even though the double is not exact. The text is copied before replace() because d is
    // const and replace() changes the string in place.
    QStringList out;
    for (const TDialog& d : cues)
        out << QStringLiteral("%1 %2 %3")
                   .arg(qRound64(d.StartTime * 1000))
                   .arg(qRound64(d.EndTime * 1000))
                   .arg(QString(d.Text).replace(u'\n', u'|'));
    return out;
}

// Starts from default ShapingRules, so every other limit keeps its default: durations, gaps and
// reading speed. Only the line length and the line count change.
ShapingRules rules(int lineLength, int lines)
{
    ShapingRules r;
    r.lineLength = lineLength;
    r.lines = lines;
    return r;
}

// A cue spoken word by word: times as "start:end" in milliseconds, one a word of text.
TDialog spoken(double start, double end, const QString& text, const QString& times)
{
    // Word i takes span i, so times must hold at least one "start:end" pair for each word of text.
    // The text itself is kept as given, extra spaces included, while the words come from a split
    // that skips empty parts. Milliseconds become seconds to match TDialog's times, and each word
    // gets confidence 0.9.
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    const QStringList spans = times.split(u' ');
    TDialog d(start, end, text);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QStringList span = spans.at(i).split(u':');
        d.words.append(
            {span.at(0).toInt() / 1000.0, span.at(1).toInt() / 1000.0, words.at(i), 0.9});
    }
    return d;
}

// Each cue's words, joined by spaces ("" without words).
QStringList renderWords(const TSubs& cues)
{
    // Gives one entry per cue, so a cue whose words were dropped shows as an empty string and the
    // list stays aligned with render().
    QStringList out;
    for (const TDialog& d : cues) {
        QStringList words;
        for (const CueWord& w : d.words)
            words << w.text;
        out << words.join(u' ');
    }
    return out;
}

// Combining acute accent after an e, and a character outside the Basic Multilingual Plane.
const QString eAcute = QStringLiteral("e\u0301");
// These four UTF-8 bytes make one character of two UTF-16 units, so size() is 2 while
// displayLength counts 1.
const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");

} // namespace

void TestShaping::displayLengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addRow("empty") << "" << 0;
    QTest::addRow("ASCII") << "Hi there" << 8;
    QTest::addRow("Polish, precomposed") << QString::fromUtf8("Zażółć gęślą jaźń") << 17;
    // Three e's with their accents plus one more combining mark make seven UTF-16 units but only
    // three visible characters.
    QTest::addRow("combining marks add nothing") << eAcute.repeated(3) + QChar(0x0323) << 3;
    // Two surrogate pairs and one ASCII letter make five UTF-16 units and a length of 3.
    QTest::addRow("outside the BMP counts once") << grin + grin + u'a' << 3;
    // A high surrogate with no low partner is neither dropped nor merged with the following 'a'.
    QTest::addRow("lone surrogate counts once") << QString(QChar(0xD83D)) + u'a' << 2;
}

void TestShaping::displayLengths()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(displayLength(text), length);
}

void TestShaping::lineBreaking_data()
{
    QTest::addColumn<ShapingRules>("rules");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lines"); // '|' between lines

    // Default rules. The fortyTwo and Czech rows show that 42 characters fit on one line under
    // them.
    const ShapingRules normal;
    const QString fortyTwo = QStringLiteral("A line of exactly forty-two characters, ok");
    QTest::addRow("fits one line, stays one") << normal << fortyTwo << fortyTwo;
    // These 29 characters filled greedily at 20 would give lines of 19 and 9. The balanced break
    // gives 14 and 14.
    QTest::addRow("balanced, not filled greedily")
        << rules(20, 2) << "aaaa bbbb cccc dddd eeee ffff"
        << "aaaa bbbb cccc|dddd eeee ffff";
    // 35 characters need three lines of 16, since two lines hold at most 33. Four lines are
    // allowed, but three are used, each 11 long, where greedy filling would give 15, 15 and 3.
    QTest::addRow("the fewest lines that fit, then even")
        << rules(16, 4) << "aaa bbb ccc ddd eee fff ggg hhh iii"
        << "aaa bbb ccc|ddd eee fff|ggg hhh iii";
    // 64 characters. An even break would give about 32 and 31; the break after the comma gives 29
    // and 34.
    QTest::addRow("a break after a comma is preferred")
        << normal << "We packed the car last night, so we drove off to the coast early"
        << "We packed the car last night,|so we drove off to the coast early";
    // An even break would end the first line on "the" (34 and 35), so the break moves back one
    // word to give 30 and 39.
    QTest::addRow("no line ends on an article")
        << normal << "The quick brown fox jumps over the lazy dog and keeps running far away"
        << "The quick brown fox jumps over|the lazy dog and keeps running far away";
    // The even break after "w" (25 and 31) would leave the one-letter word at the end of a line,
    // so the break moves on past "starym", giving 32 and 24.
    QTest::addRow("no line ends on a Polish one-letter word")
        << normal << QString::fromUtf8("Spotkaliśmy się wczoraj w starym kinie przy głównym rynku")
        << QString::fromUtf8("Spotkaliśmy się wczoraj w starym|kinie przy głównym rynku");
    // 42 characters, 57 bytes of UTF-8: one line.
    const QString czech = QString::fromUtf8("Příliš žluťoučký kůň úpěl ďábelské ódy, jo");
    QTest::addRow("Czech counted in characters, not bytes") << normal << czech << czech;
    // 57 characters need two lines, and the break falls on a space, never inside a multi-byte
    // letter.
    QTest::addRow("Czech broken at a space")
        << normal << czech + QString::fromUtf8(" a pak šel spát")
        << QString::fromUtf8("Příliš žluťoučký kůň úpěl|ďábelské ódy, jo a pak šel spát");
    // This word is 21 characters, more than the 16 a line allows, so it is cut after 16 and "fahrt
    // ahoy" fills the second line.
    QTest::addRow("a word longer than a line is cut")
        << rules(16, 2) << "Donaudampfschifffahrt ahoy"
        << "Donaudampfschiff|fahrt ahoy";
    // 17 characters in 34 UTF-16 units: 16 fill the first line, and the 17th moves down with its
    // mark.
    QTest::addRow("combining marks stay on their letter")
        << rules(16, 2) << eAcute.repeated(17) << eAcute.repeated(16) + u'|' + eAcute;
    // 16 characters in 32 units fit one line of 16, so no break is made.
    QTest::addRow("combining marks count nothing")
        << rules(16, 2) << eAcute.repeated(16) << eAcute.repeated(16);
    QTest::addRow("a pair of UTF-16 units is never cut")
        << rules(16, 2) << grin.repeated(17) << grin.repeated(16) + u'|' + grin;
    // 7 + 1 + 8 = 16 characters in 31 UTF-16 units, so the text fits exactly and is not broken at
    // its space.
    QTest::addRow("characters outside the BMP count once")
        << rules(16, 2) << grin.repeated(7) + u' ' + grin.repeated(8)
        << grin.repeated(7) + u' ' + grin.repeated(8);
}

void TestShaping::lineBreaking()
{
    QFETCH(ShapingRules, rules);
    QFETCH(QString, text);
    QFETCH(QString, lines);
    // Long enough to be read at any of these lengths, short enough not to be split.
    const TSubs shaped = shapeCues({{0, 5, text}}, rules);
    // One cue is expected back with its times unchanged, so only the line breaks differ between
    // rows.
    QCOMPARE(render(shaped), QStringList{"0 5000 " + lines});
}

void TestShaping::splitting_data()
{
    QTest::addColumn<ShapingRules>("rules");
    QTest::addColumn<TSubs>("cues");
    QTest::addColumn<QStringList>("shaped");

    // 39 characters cannot fit in two lines of 16, so the cue splits into two pieces of 19
    // characters, each broken over two lines. Time is shared by length plus one, 20 and 20 of 4 s,
    // which gives 2 s each.
    QTest::addRow("text too long: even halves, time by length")
        << rules(16, 2) << TSubs{{0, 4, "aaaa bbbb cccc dddd eeee ffff gggg hhhh"}}
        << QStringList{"0 2000 aaaa bbbb|cccc dddd", "2000 4000 eeee ffff|gggg hhhh"};
    // With one line of 30 the 49 characters must split. The cut follows the full stop instead of
    // the middle, and lengths plus one, 21 and 29 of 5 s, give 2.1 s.
    QTest::addRow("after the sentence rather than balanced")
        << rules(30, 1) << TSubs{{0, 5, "It is very late now. We should go before it rains"}}
        << QStringList{"0 2100 It is very late now.", "2100 5000 We should go before it rains"};
    // 15 s is more than the 7 s the default maxDuration allows, as the rows below show (2 s to 9
    // s), so three pieces are the fewest. Equal lengths give 5 s each.
    QTest::addRow("too long in time: fewest pieces of at most maxDuration")
        << ShapingRules() << TSubs{{0, 15, "aaa bbb ccc ddd eee fff"}}
        << QStringList{"0 5000 aaa bbb", "5000 10000 ccc ddd", "10000 15000 eee fff"};
    // Lengths plus one, 4 and 8, share the 9 s from 1 s to 10 s as 3 s and 6 s.
    QTest::addRow("time shared by length") << ShapingRules() << TSubs{{1, 10, "abc defghij"}}
                                           << QStringList{"1000 4000 abc", "4000 10000 defghij"};
    // By length the second piece would get 8 of the 12 s. Past the 7 s limit, it ends 7 s after
    // its start at 4 s.
    QTest::addRow("a piece still too long ends at maxDuration")
        << ShapingRules() << TSubs{{0, 12, "abc defghij"}}
        << QStringList{"0 4000 abc", "4000 11000 defghij"};
    // A single word cannot be split, so the cue is cut to 7 s after its start.
    QTest::addRow("one word too long in time ends at maxDuration")
        << ShapingRules() << TSubs{{2, 30, "Hello"}} << QStringList{"2000 9000 Hello"};
    // Two lines of exactly 16 characters and a length of exactly 7 s both sit on the limits and
    // are not exceeded, so nothing splits.
    QTest::addRow("exactly at the limits: kept whole")
        << rules(16, 2) << TSubs{{0, 7, "aaaaaaa bbbbbbbb ccccccc dddddddd"}}
        << QStringList{"0 7000 aaaaaaa bbbbbbbb|ccccccc dddddddd"};
    // Only the middle cue, 19 characters against one line of 16, splits, into halves of its own 2
    // s. Its neighbours, and the 1 s gap before "two", stay as they were.
    QTest::addRow("neighbours keep their times")
        << rules(16, 1) << TSubs{{0, 2, "one"}, {2, 4, "aaaa bbbb cccc dddd"}, {5, 7, "two"}}
        << QStringList{"0 2000 one", "2000 3000 aaaa bbbb", "3000 4000 cccc dddd", "5000 7000 two"};
}

void TestShaping::splitting()
{
    QFETCH(ShapingRules, rules);
    QFETCH(TSubs, cues);
    QFETCH(QStringList, shaped);
    QCOMPARE(render(shapeCues(cues, rules)), shaped);
}

void TestShaping::withWords_data()
{
    QTest::addColumn<ShapingRules>("rules");
    QTest::addColumn<TSubs>("cues");
    QTest::addColumn<QStringList>("shaped");
    QTest::addColumn<QStringList>("words");

    // The first half is said in 0.8 s, the second in 3 s: the weights would split at 2 s.
    const QString fastSlowText = QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg hhhh");
    const QString fastSlow =
        QStringLiteral("0:200 200:400 400:600 600:800 1000:1750 1750:2500 2500:3250 3250:4000");
    // The second piece starts where "eeee" starts, at 1 s. The first piece runs on to about 83 ms
    // (minGap) before it, which is 917, instead of ending with "dddd" at 0.8 s.
    QTest::addRow("fast then slow: the split lands on the word's start, the gap closed")
        << rules(16, 2) << TSubs{spoken(0, 4, fastSlowText, fastSlow)}
        << QStringList{"0 917 aaaa bbbb|cccc dddd", "1000 4000 eeee ffff|gggg hhhh"}
        << QStringList{"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh"};
    TDialog otherWords = spoken(0, 4, fastSlowText, fastSlow);
    // With one word changed, the words no longer spell the text, so the split falls back to length
    // weights and both pieces lose their words.
    otherWords.words[3].text = QStringLiteral("dd");
    QTest::addRow("words that do not make the text: time by length, no words")
        << rules(16, 2) << TSubs{otherWords}
        << QStringList{"0 2000 aaaa bbbb|cccc dddd", "2000 4000 eeee ffff|gggg hhhh"}
        << QStringList{"", ""};
    // The words choose the cut. The first piece runs to the end of "eee" at exactly 7 s, and "fff"
    // starts after a 5 s pause, which stays open instead of being closed up to minGap.
    QTest::addRow("too long in time: pieces by the words' times, a long pause left open")
        << ShapingRules()
        << TSubs{spoken(0, 15, "aaa bbb ccc ddd eee fff",
                        "0:500 500:1000 1000:1500 6000:6500 6500:7000 12000:14500")}
        << QStringList{"0 7000 aaa bbb ccc ddd eee", "12000 15000 fff"}
        << QStringList{"aaa bbb ccc ddd eee", "fff"};
    // Each piece starts with its first word, at 0.5 s and 2.8 s, not at the cue's 0. The last
    // piece still ends at the cue's end, 4 s, rather than at its last word's end, 3.9 s.
    QTest::addRow("a piece starts with its first word, after the cue's own start")
        << rules(16, 1)
        << TSubs{spoken(0, 4, "aaaa bbbb cccc dddd", "500:1000 1000:1500 2800:3300 3300:3900")}
        << QStringList{"500 1500 aaaa bbbb", "2800 4000 cccc dddd"}
        << QStringList{"aaaa bbbb", "cccc dddd"};
    QTest::addRow("spaces tidied and lines broken: the words stay")
        << rules(16, 2)
        << TSubs{spoken(0, 3, "  aaaa   bbbb cccc dddd ", "0:500 500:1000 1000:2000 2000:3000")}
        << QStringList{"0 3000 aaaa bbbb|cccc dddd"} << QStringList{"aaaa bbbb cccc dddd"};
    // Each cue lasts 0.4 s. Joined, they run from 0 to 0.9 s, still under the 1 s minimum, so the
    // end is lengthened to 1 s and the words of both are kept.
    QTest::addRow("short cues joined: their words joined")
        << ShapingRules()
        << TSubs{spoken(0, 0.4, "Hi", "0:400"), spoken(0.5, 0.9, "there.", "500:900")}
        << QStringList{"0 1000 Hi there."} << QStringList{"Hi there."};
    // Only one of the joined cues has words, so the joined cue carries none.
    QTest::addRow("joined with a cue without words: none")
        << ShapingRules() << TSubs{spoken(0, 0.4, "Hi", "0:400"), {0.5, 0.9, "there."}}
        << QStringList{"0 1000 Hi there."} << QStringList{""};
}

void TestShaping::withWords()
{
    QFETCH(ShapingRules, rules);
    QFETCH(TSubs, cues);
    QFETCH(QStringList, shaped);
    QFETCH(QStringList, words);
    const TSubs out = shapeCues(cues, rules);
    QCOMPARE(render(out), shaped);
    QCOMPARE(renderWords(out), words);
}

void TestShaping::shortCues_data()
{
    QTest::addColumn<ShapingRules>("rules");
    QTest::addColumn<TSubs>("cues");
    QTest::addColumn<QStringList>("shaped");

    const ShapingRules normal;
    // "you" lasts 0.4 s. The gap before it is 0.1 s and the gap after is 0.5 s, so it joins the
    // previous cue.
    QTest::addRow("joined with the previous, the nearer")
        << normal << TSubs{{0, 2, "Hello"}, {2.1, 2.5, "you"}, {3, 5, "there"}}
        << QStringList{"0 2500 Hello you", "3000 5000 there"};
    // Here the gaps are 0.3 s before and 0.1 s after, so "you" joins the next cue.
    QTest::addRow("joined with the next, the nearer")
        << normal << TSubs{{0, 2, "Hello"}, {2.3, 2.6, "you"}, {2.7, 5, "there"}}
        << QStringList{"0 2000 Hello", "2300 5000 you there"};
    // Joined with the nearer next cue, the 30 characters would get 1.4 s, less than the 1.43 s
    // that 21 a second needs, so "you" joins "Hello". The third cue's 26 characters then need
    // 1.238 s, which ends it at 3839.
    QTest::addRow("the other neighbour when the nearer one will not do")
        << normal
        << TSubs{{0, 2, "Hello"}, {2.2, 2.5, "you"}, {2.6, 3.6, "over there by the old mill"}}
        << QStringList{"0 2500 Hello you", "2600 3839 over there by the old mill"};
    // Each cue is 0.3 s. Joined in a chain, the three reach 1.1 s, which is no longer short.
    QTest::addRow("a run of short cues becomes one")
        << normal << TSubs{{0, 0.3, "a"}, {0.4, 0.7, "b"}, {0.8, 1.1, "c"}}
        << QStringList{"0 1100 a b c"};
    // A 1.6 s pause is too long to join across, so "Hi" is lengthened to the 1 s minimum instead.
    QTest::addRow("pause too long: lengthened instead")
        << normal << TSubs{{0, 0.4, "Hi"}, {2, 4, "there"}}
        << QStringList{"0 1000 Hi", "2000 4000 there"};
    // At 1 s the cue would end within minGap of the next, so it stops at 0.95 − 0.083, which is
    // 867.
    QTest::addRow("lengthened up to minGap before the next")
        << normal << TSubs{{0, 0.4, "Hi"}, {0.95, 4, "there"}}
        << QStringList{"0 867 Hi", "950 4000 there"};
    // Joined, the 33 characters would get 1.4 s, less than the 1.57 s needed, so "Hi" only grows
    // to minGap before the next cue. That cue's 30 characters need 1.429 s and end at 2029.
    QTest::addRow("joined would be read too fast: lengthened instead")
        << normal
        << TSubs{{0, 0.5, "Hi"}, {0.6, 1.4, "some text of thirty characters"}, {5, 6, "x"}}
        << QStringList{"0 517 Hi", "600 2029 some text of thirty characters", "5000 6000 x"};
    // "Hello my dear friends" has 21 characters, more than one line of 16 holds.
    QTest::addRow("joined would not fit the lines: lengthened instead")
        << rules(16, 1) << TSubs{{0, 0.5, "Hello"}, {0.6, 3, "my dear friends"}}
        << QStringList{"0 517 Hello", "600 3000 my dear friends"};
    // Joined, the cue would run 7.5 s, past the 7 s maximum.
    QTest::addRow("joined would last too long: lengthened instead")
        << normal << TSubs{{0, 0.5, "Hi"}, {0.6, 7.5, "there"}}
        << QStringList{"0 517 Hi", "600 7500 there"};
    // The 0.05 s gap is already narrower than minGap, so "Hello" cannot grow at all and stays 0.5
    // s.
    QTest::addRow("no room before the next: left as it is")
        << rules(16, 1) << TSubs{{0, 0.5, "Hello"}, {0.55, 3, "my dear friends"}}
        << QStringList{"0 500 Hello", "550 3000 my dear friends"};
    // With no cue after it, the last cue grows to the 1 s minimum unhindered.
    QTest::addRow("the last one lengthened freely")
        << normal << TSubs{{0, 2, "Hello"}, {5, 5.2, "Bye"}}
        << QStringList{"0 2000 Hello", "5000 6000 Bye"};
    // A cue of exactly 1 s is not short, so it is neither joined nor lengthened.
    QTest::addRow("exactly minDuration is not short")
        << normal << TSubs{{0, 1, "Hi"}, {1.2, 3, "there"}}
        << QStringList{"0 1000 Hi", "1200 3000 there"};
}

void TestShaping::shortCues()
{
    QFETCH(ShapingRules, rules);
    QFETCH(TSubs, cues);
    QFETCH(QStringList, shaped);
    QCOMPARE(render(shapeCues(cues, rules)), shaped);
}

void TestShaping::readingSpeed_data()
{
    QTest::addColumn<ShapingRules>("rules");
    QTest::addColumn<TSubs>("cues");
    QTest::addColumn<QStringList>("shaped");

    const ShapingRules normal;
    // 42 characters ask for 2 s at 21 a second.
    const QString text = QStringLiteral("A line of exactly forty-two characters, ok");
    QTest::addRow("lengthened as far as needed")
        << normal << TSubs{{0, 1, text}, {10, 12, "next"}}
        << QStringList{"0 2000 " + text, "10000 12000 next"};
    // Reading speed asks for 2 s, but the cue stops about 83 ms before the next one starts.
    QTest::addRow("up to minGap before the next")
        << normal << TSubs{{0, 1, text}, {1.5, 3, "next"}}
        << QStringList{"0 1417 " + text, "1500 3000 next"};
    // The next cue already starts closer than minGap, so the cue keeps its 1 s rather than taking
    // the 0.05 s that is there.
    QTest::addRow("gap narrower than minGap: unchanged")
        << normal << TSubs{{0, 1, text}, {1.05, 3, "next"}}
        << QStringList{"0 1000 " + text, "1050 3000 next"};
    ShapingRules slow;
    // At 3 characters a second, 42 characters would ask for 14 s.
    slow.maxCharsPerSecond = 3;
    QTest::addRow("never beyond maxDuration")
        << slow << TSubs{{0, 1, text}} << QStringList{"0 7000 " + text};
    // 25 characters at 21 a second need 1.190476 s. 5.7796 plus that is 6.97008, rounded up to
    // 6.971.
    QTest::addRow("rounded up to whole milliseconds from the start as written")
        << normal << TSubs{{5.7796, 6, "it had really old are you"}}
        << QStringList{"5780 6971 it had really old are you"};
    // The 49 characters include their spaces, and the line break counts as one in place of a
    // space: 49 / 21 = 2.3333 s, rounded up to 2334.
    QTest::addRow("the one-line text counts, spaces too")
        << normal << TSubs{{0, 1, "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj"}}
        << QStringList{"0 2334 aaaa bbbb cccc dddd eeee|ffff gggg hhhh iiii jjjj"};
}

void TestShaping::readingSpeed()
{
    QFETCH(ShapingRules, rules);
    QFETCH(TSubs, cues);
    QFETCH(QStringList, shaped);
    QCOMPARE(render(shapeCues(cues, rules)), shaped);
}

void TestShaping::tidying_data()
{
    QTest::addColumn<TSubs>("cues");
    QTest::addColumn<QStringList>("shaped");

    // Tab, newline, CR and runs of spaces collapse to one space. The no-break space is not
    // collapsed, and cues left blank are dropped.
    QTest::addRow("white space trimmed and collapsed, blank cues dropped")
        << TSubs{{0, 1, "  "}, {1, 2, "\t a  \n b \r"}, {2, 3, ""}, {3, 4, "c\u00A0:"}}
        << QStringList{"1000 2000 a b", "3000 4000 c\u00A0:"};
    QTest::addRow("overlap: the earlier ends where the next starts")
        << TSubs{{0, 3, "aaa"}, {2, 4, "bbb"}, {3.5, 5, "ccc"}}
        << QStringList{"0 2000 aaa", "2000 3500 bbb", "3500 5000 ccc"};
    // The outer cue is cut to end where the inner one starts, and the rest of its time is not
    // restored after the inner cue.
    QTest::addRow("a cue inside another") << TSubs{{0, 10, "outer"}, {2, 3, "inner"}}
                                          << QStringList{"0 2000 outer", "2000 3000 inner"};
    // The third cue's 2.5 s start would go before "bbb" at 3 s, so it moves to 3 s. The two cues
    // that then share a start become one, running from 3 s to 6 s.
    QTest::addRow("a start before the one ahead moves to it, never before")
        << TSubs{{0, 2, "aaa"}, {3, 5, "bbb"}, {2.5, 6, "ccc"}}
        << QStringList{"0 2000 aaa", "3000 6000 bbb ccc"};
    // An end before its start is replaced, and the cue gets the 1 s minimum from its start.
    QTest::addRow("an end before the start") << TSubs{{4, 3, "x"}} << QStringList{"4000 5000 x"};
}

void TestShaping::tidying()
{
    QFETCH(TSubs, cues);
    QFETCH(QStringList, shaped);
    QCOMPARE(render(shapeCues(cues, ShapingRules())), shaped);
}

void TestShaping::disabledKeepsCuesAsTheyAre()
{
    // Everything shaping would change: blank text, spaces, overlap, too long, too short.
    const TSubs cues{{0, 0.2, " a  b "},
                     {0.1, 20, QString(100, u'x') + QStringLiteral(" y")},
                     {5, 5, ""},
                     {1, 0.5, "z"}};
    // Only enabled is changed, so with shaping off every other limit would still apply if enabled
    // were ignored.
    ShapingRules off;
    off.enabled = false;
    const TSubs same = shapeCues(cues, off);
    QCOMPARE(render(same), render(cues));
    // render() rounds times and turns newlines into '|', so the first cue's text, with its spaces,
    // is also compared exactly.
    QCOMPARE(same.at(0).Text, cues.at(0).Text);
    // With shaping the same cues do change.
    QVERIFY(render(shapeCues(cues, ShapingRules())) != render(cues));
}

void TestShaping::invariantsOverGeneratedInput()
{
    // Random words (some too long for a line, some with diacritics, marks or characters
    // outside the BMP) in cues that overlap, touch, run long or are too short.
    QRandomGenerator random(20240611);
    const QStringList words{"a",     "the",    "w",          "pies,",  "žluťoučký",  "go.",
                            "hello", "world!", "Straße",     grin,     eAcute + "t", "I",
                            "and",   "of",     "understand", "maybe?", "x"};
    // About one word in 60 is a run of 20 to 109 'q's. Some are longer than every line length
    // tested, including 100.
    const auto word = [&] {
        if (random.bounded(60) == 0)
            return QString(20 + random.bounded(90), u'q');
        return words.at(random.bounded(int(words.size())));
    };
    TSubs cues;
    double t = 0;
    for (int i = 0; i < 20000; ++i) {
        // t moves by −0.2 s to +1.299 s, so a start can fall before the previous one and cues
        // overlap or touch.
        t += random.bounded(1500) / 1000.0 - 0.2;
        // One cue in 8 may last up to 20 s and the others up to 3 s. A length of 0 is possible.
        const double length = random.bounded(random.bounded(8) == 0 ? 20000 : 3000) / 1000.0;
        QStringList text;
        // n counts down to 0 inclusive, so each cue gets between 1 and 40 words.
        for (int n = random.bounded(random.bounded(5) == 0 ? 40 : 12); n >= 0; --n)
            text << word();
        if (random.bounded(30) == 0)
            text = QStringList{"  "};
        TDialog d(t, t + length, text.join(random.bounded(10) == 0 ? "  " : " "));
        // Every other cue has its words, said one after another at uneven speed.
        if (i % 2 == 0 && !d.Text.trimmed().isEmpty()) {
            double at = t;
            for (const QString& w : d.Text.split(u' ', Qt::SkipEmptyParts)) {
                const double end = std::min(t + length, at + random.bounded(1000) / 1000.0);
                d.words.append({at, end, w, 0.5});
                at = end;
            }
        }
        cues.append(d);
    }

    // Three rule sets: the defaults, one narrow line of 16, and four wide lines of 100.
    for (const ShapingRules& r : {ShapingRules(), rules(16, 1), rules(100, 4)}) {
        const TSubs shaped = shapeCues(cues, r);
        QVERIFY(!shaped.isEmpty());
        // The words, in order, with nothing lost or added; each cue's first character
        // remembers the start of the cue it came from, which the shaped cue keeps or passes.
        QString source;
        // Parallel to source: entry k is the start of the input cue that holds the k-th non-space
        // character.
        QList<double> sourceStart;
        for (const TDialog& d : cues)
            for (QChar c : d.Text)
                if (!c.isSpace()) {
                    source.append(c);
                    sourceStart.append(d.StartTime);
                }
        QString result;
        qsizetype withWords = 0;
        for (qsizetype i = 0; i < shaped.size(); ++i) {
            const TDialog& d = shaped[i];
            const QString where = QStringLiteral("cue %1 of rules %2x%3: %4 %5 \"%6\"")
                                      .arg(i)
                                      .arg(r.lineLength)
                                      .arg(r.lines)
                                      .arg(d.StartTime)
                                      .arg(d.EndTime)
                                      .arg(d.Text);
            // result.size() is the position in source of this cue's first non-space character, so
            // the shaped start may not come before the start of the input cue it came from.
            // value() gives 0 past the end.
            QVERIFY2(d.StartTime >= sourceStart.value(result.size()), qPrintable(where));
            for (QChar c : d.Text)
                if (!c.isSpace())
                    result.append(c);
            QVERIFY2(d.EndTime >= d.StartTime, qPrintable(where));
            // The tolerance absorbs floating-point error on cues cut to exactly maxDuration.
            QVERIFY2(d.EndTime - d.StartTime <= r.maxDuration + 1e-9, qPrintable(where));
            if (i + 1 < shaped.size()) {
                // Cues may touch but never overlap, and starts never go backwards.
                QVERIFY2(d.EndTime <= shaped[i + 1].StartTime, qPrintable(where));
                QVERIFY2(d.StartTime <= shaped[i + 1].StartTime, qPrintable(where));
            }
            // Words that survive shaping must still spell the cue's text.
            QVERIFY2(d.words.isEmpty() || wordsMatchText(d), qPrintable(where));
            withWords += d.words.isEmpty() ? 0 : 1;
            const QStringList lines = d.Text.split(u'\n');
            QVERIFY2(lines.size() <= r.lines, qPrintable(where));
            for (const QString& line : lines) {
                // Every line is non-empty, has no leading or trailing space, has no double spaces,
                // and fits the line length in displayed characters.
                QVERIFY2(!line.isEmpty() && line == line.trimmed(), qPrintable(where));
                QVERIFY2(!line.contains(u"  "), qPrintable(where));
                QVERIFY2(displayLength(line) <= r.lineLength, qPrintable(where));
            }
        }
        // The non-space characters match in full and in order, so shaping lost, added and
        // reordered nothing.
        QCOMPARE(result, source);
        // Words go only where a cue without them was joined in, or a piece began inside one.
        QVERIFY2(withWords > shaped.size() / 5, qPrintable(QString::number(withWords)));
    }
}

// The tests need no QApplication, so this main creates none before running the slots.
QTEST_APPLESS_MAIN(TestShaping)
#include "test_shaping.moc"
