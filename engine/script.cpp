#include "script.h"

#include "platform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <unordered_map>

namespace engine {

namespace {

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string fromUtf16(const std::string& bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Decodes one UTF-8 code point at s[i], advancing i; a stray byte comes back as itself.
uint32_t nextCodePoint(const std::string& s, size_t& i)
{
    const auto c = static_cast<unsigned char>(s[i++]);
    int more = 0;
    uint32_t cp = c;
    if (c >= 0xF0 && c < 0xF8) {
        more = 3;
        cp = c & 0x07;
    } else if (c >= 0xE0) {
        more = 2;
        cp = c & 0x0F;
    } else if (c >= 0xC0) {
        more = 1;
        cp = c & 0x1F;
    }
    if (c >= 0xF8 || (c >= 0x80 && c < 0xC0))
        return c;
    for (int k = 0; k < more; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// The base letter of a Latin-1 letter with an accent, in lower case; 0 for others.
char latinBase(uint32_t cp)
{
    // U+00C0 to U+00FF; '*' for the signs among them.
    static const char* const table = "aaaaaaaceeeeiiii"
                                     "dnooooo*ouuuuyts"
                                     "aaaaaaaceeeeiiii"
                                     "dnooooo*ouuuuyty";
    if (cp < 0xC0 || cp > 0xFF)
        return 0;
    const char c = table[cp - 0xC0];
    return c == '*' ? 0 : c;
}

size_t charCount(const std::string& s)
{
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

const char* const kOnes[] = {"zero",    "one",     "two",       "three",    "four",
                             "five",    "six",     "seven",     "eight",    "nine",
                             "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                             "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                             "fifty", "sixty", "seventy", "eighty", "ninety"};

void underHundred(uint64_t n, std::vector<std::string>& out)
{
    if (n < 20) {
        out.emplace_back(kOnes[n]);
        return;
    }
    out.emplace_back(kTens[n / 10]);
    if (n % 10)
        out.emplace_back(kOnes[n % 10]);
}

void cardinal(uint64_t n, std::vector<std::string>& out)
{
    static const std::pair<uint64_t, const char*> scales[] = {
        {1000000000, "billion"}, {1000000, "million"}, {1000, "thousand"}};
    if (n == 0) {
        out.emplace_back("zero");
        return;
    }
    for (const auto& [scale, name] : scales) {
        if (n >= scale) {
            cardinal(n / scale, out);
            out.emplace_back(name);
            n %= scale;
        }
    }
    if (n >= 100) {
        underHundred(n / 100, out);
        out.emplace_back("hundred");
        n %= 100;
    }
    if (n > 0)
        underHundred(n, out);
}

bool allDigits(const std::string& s)
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool isVowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// The pronunciations of the model's dictionary for a set of words, alternates in order.
std::unordered_map<std::string, std::vector<std::string>>
lookUp(const std::string& dictionaryPath, const std::set<std::string>& wanted)
{
    std::unordered_map<std::string, std::vector<std::string>> found;
    std::ifstream in(pathFromUtf8(dictionaryPath), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find_first_of(" \t");
        if (space == std::string::npos)
            continue;
        std::string word = line.substr(0, space);
        if (const auto paren = word.find('('); paren != std::string::npos && paren > 0)
            word.erase(paren);
        if (!wanted.count(word))
            continue;
        const auto phones = line.find_first_not_of(" \t", space);
        if (phones == std::string::npos)
            continue;
        std::string p = line.substr(phones);
        while (!p.empty() && (p.back() == '\r' || p.back() == ' ' || p.back() == '\t'))
            p.pop_back();
        found[word].push_back(p);
    }
    return found;
}

// The parts of a key that are said one after another: its hyphenated pieces, and within
// each the runs of letters and of digits ("mp3" is "mp" then "3").
std::vector<std::string> spokenParts(const std::string& key)
{
    std::vector<std::string> parts;
    std::string current;
    int kind = -1; // 0 letters, 1 digits
    for (const char c : key) {
        if (c == '-') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
            kind = -1;
            continue;
        }
        const int k = (c >= '0' && c <= '9') ? 1 : 0;
        if (kind >= 0 && k != kind && !current.empty()) {
            parts.push_back(current);
            current.clear();
        }
        kind = k;
        current += c;
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

std::string joinPhones(const std::vector<std::string>& phones)
{
    std::string s;
    for (const std::string& p : phones) {
        if (!s.empty())
            s += ' ';
        s += p;
    }
    return s;
}

std::string formatLog(double p)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", p > 0 ? std::log10(p) : -99.0);
    return buf;
}

} // namespace

std::optional<std::string> readScriptText(const std::string& path, std::string* error)
{
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in) {
        *error = "cannot read the script " + path;
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read the script " + path;
        return std::nullopt;
    }
    const auto starts = [&](std::initializer_list<unsigned char> bom) {
        if (bytes.size() < bom.size())
            return false;
        size_t i = 0;
        for (const unsigned char b : bom)
            if (static_cast<unsigned char>(bytes[i++]) != b)
                return false;
        return true;
    };
    if (starts({0xEF, 0xBB, 0xBF}))
        return bytes.substr(3);
    if (starts({0xFF, 0xFE}))
        return fromUtf16(bytes.substr(2), false);
    if (starts({0xFE, 0xFF}))
        return fromUtf16(bytes.substr(2), true);
    return bytes;
}

std::vector<ScriptWord> scriptWords(const std::string& text)
{
    std::vector<ScriptWord> words;
    std::string current;
    int newlines = 0; // line ends since the last word
    const auto flush = [&] {
        if (current.empty())
            return;
        if (!words.empty() && newlines > 0) {
            words.back().lineEnd = true;
            words.back().paragraphEnd = newlines > 1;
        }
        newlines = 0;
        words.push_back(ScriptWord{current, normalizedWord(current), false, false});
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            flush();
            ++newlines;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    if (!words.empty()) {
        words.back().lineEnd = true;
        words.back().paragraphEnd = true;
    }
    return words;
}

std::string normalizedWord(const std::string& written)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < written.size();) {
        const uint32_t cp = nextCodePoint(written, i);
        char c = 0;
        if (cp < 0x80 && std::isalnum(static_cast<int>(cp)))
            c = static_cast<char>(std::tolower(static_cast<int>(cp)));
        else if (cp == '\'' || cp == 0x2019)
            c = '\'';
        else
            c = latinBase(cp);
        if (c == 0) {
            if (!pieces.back().empty())
                pieces.emplace_back();
            continue;
        }
        pieces.back() += c;
    }
    std::string key;
    for (std::string& piece : pieces) {
        // An apostrophe only inside a word: quotes around it go.
        const auto first = piece.find_first_not_of('\'');
        if (first == std::string::npos)
            continue;
        piece = piece.substr(first, piece.find_last_not_of('\'') - first + 1);
        if (!key.empty())
            key += '-';
        key += piece;
    }
    return key;
}

std::vector<std::vector<std::string>> numberReadings(const std::string& digits)
{
    if (!allDigits(digits) || digits.size() > 12)
        return {};
    const uint64_t n = std::stoull(digits);
    std::vector<std::vector<std::string>> readings(1);
    cardinal(n, readings[0]);
    // Years: 1999 "nineteen ninety nine", 1905 "nineteen oh five", 1900 "nineteen hundred",
    // 2010 "twenty ten"; 2000 and 2005 are read as the number.
    if (digits.size() == 4 && n >= 1000) {
        const uint64_t high = n / 100;
        const uint64_t low = n % 100;
        if (high % 10 != 0 || low >= 10) {
            std::vector<std::string> year;
            underHundred(high, year);
            if (low == 0) {
                year.emplace_back("hundred");
            } else if (low < 10) {
                year.emplace_back("oh");
                underHundred(low, year);
            } else {
                underHundred(low, year);
            }
            readings.push_back(std::move(year));
        }
    }
    return readings;
}

std::vector<std::string> guessPhones(const std::string& word)
{
    std::vector<std::string> out;
    const auto push = [&out](std::initializer_list<const char*> phones) {
        for (const char* p : phones)
            if (out.empty() || out.back() != p)
                out.emplace_back(p);
    };
    const size_t n = word.size();
    const auto at = [&](size_t i) { return i < n ? word[i] : '\0'; };
    for (size_t i = 0; i < n; ++i) {
        const char c = word[i];
        const char next = at(i + 1);
        const bool last = i + 1 == n;
        // Two letters that make one sound.
        const std::string pair{c, next};
        static const std::pair<const char*, std::initializer_list<const char*>> digraphs[] = {
            {"ch", {"CH"}}, {"sh", {"SH"}},     {"th", {"TH"}}, {"ph", {"F"}},  {"ng", {"NG"}},
            {"ck", {"K"}},  {"qu", {"K", "W"}}, {"ee", {"IY"}}, {"ea", {"IY"}}, {"oo", {"UW"}},
            {"ai", {"EY"}}, {"ay", {"EY"}},     {"ou", {"AW"}}, {"ow", {"OW"}}, {"oi", {"OY"}},
            {"oy", {"OY"}}, {"au", {"AO"}},     {"aw", {"AO"}}, {"ie", {"IY"}}, {"ei", {"EY"}},
            {"wr", {"R"}},  {"kn", {"N"}},      {"gh", {"G"}},  {"sz", {"SH"}}, {"cz", {"CH"}}};
        bool matched = false;
        for (const auto& [letters, phones] : digraphs) {
            if (pair == letters) {
                push(phones);
                ++i;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // A final e after a consonant is silent.
        if (c == 'e' && last && i > 0 && !isVowel(word[i - 1]) && !out.empty())
            continue;
        switch (c) {
        case 'a':
            push({"AE"});
            break;
        case 'e':
            push({"EH"});
            break;
        case 'i':
            push({"IH"});
            break;
        case 'o':
            push({"AA"});
            break;
        case 'u':
            push({"AH"});
            break;
        case 'y':
            push({(i == 0 && !last) ? "Y" : "IY"});
            break;
        case 'b':
            push({"B"});
            break;
        case 'c':
            push({(next == 'e' || next == 'i' || next == 'y') ? "S" : "K"});
            break;
        case 'd':
            push({"D"});
            break;
        case 'f':
            push({"F"});
            break;
        case 'g':
            push({(next == 'e' || next == 'i') && !last ? "JH" : "G"});
            break;
        case 'h':
            push({"HH"});
            break;
        case 'j':
            push({"JH"});
            break;
        case 'k':
            push({"K"});
            break;
        case 'l':
            push({"L"});
            break;
        case 'm':
            push({"M"});
            break;
        case 'n':
            push({"N"});
            break;
        case 'p':
            push({"P"});
            break;
        case 'q':
            push({"K"});
            break;
        case 'r':
            push({"R"});
            break;
        case 's':
            push({"S"});
            break;
        case 't':
            push({"T"});
            break;
        case 'v':
            push({"V"});
            break;
        case 'w':
            push({"W"});
            break;
        case 'x':
            push({"K", "S"});
            break;
        case 'z':
            push({"Z"});
            break;
        case '\'':
            break;
        default:
            break;
        }
    }
    if (out.empty())
        out.emplace_back("AH");
    return out;
}

std::map<std::string, std::vector<std::string>>
scriptPronunciations(const std::vector<ScriptWord>& words, const std::string& dictionaryPath)
{
    std::set<std::string> wanted;
    for (const ScriptWord& w : words) {
        if (w.key.empty())
            continue;
        wanted.insert(w.key);
        for (const std::string& part : spokenParts(w.key)) {
            wanted.insert(part);
            for (const auto& reading : numberReadings(part))
                wanted.insert(reading.begin(), reading.end());
        }
    }
    const auto dictionary = lookUp(dictionaryPath, wanted);
    const auto firstOf = [&](const std::string& word) {
        const auto it = dictionary.find(word);
        return it != dictionary.end() ? it->second.front() : joinPhones(guessPhones(word));
    };

    std::map<std::string, std::vector<std::string>> entries;
    for (const ScriptWord& w : words) {
        if (w.key.empty() || entries.count(w.key))
            continue;
        if (const auto it = dictionary.find(w.key); it != dictionary.end()) {
            entries[w.key] = it->second;
            continue;
        }
        // Said part by part; a lone number keeps each of its readings.
        std::vector<std::string> variants{""};
        for (const std::string& part : spokenParts(w.key)) {
            std::vector<std::string> saidAs;
            if (allDigits(part)) {
                for (const auto& reading : numberReadings(part)) {
                    std::string phones;
                    for (const std::string& r : reading) {
                        // Appended piece by piece: GCC 12 at -O3 (the Windows build) sees
                        // an overlap in "literal" + string that is not there.
                        if (!phones.empty())
                            phones += ' ';
                        phones += firstOf(r);
                    }
                    saidAs.push_back(phones);
                }
                if (saidAs.empty()) // too long for a number: digit by digit
                    for (const char d : part)
                        saidAs.push_back(firstOf(kOnes[d - '0']));
            } else {
                saidAs.push_back(firstOf(part));
            }
            std::vector<std::string> longer;
            for (const std::string& v : variants)
                for (const std::string& s : saidAs)
                    if (longer.size() < 4)
                        longer.push_back(v.empty() ? s : v + ' ' + s);
            variants = std::move(longer);
        }
        entries[w.key] = variants;
    }
    return entries;
}

std::string dictionaryText(const std::map<std::string, std::vector<std::string>>& entries)
{
    std::string text;
    for (const auto& [word, variants] : entries) {
        for (size_t i = 0; i < variants.size(); ++i) {
            text += word;
            if (i > 0)
                text += '(' + std::to_string(i + 1) + ')';
            text += ' ' + variants[i] + '\n';
        }
    }
    return text;
}

std::string scriptLanguageModel(const std::vector<ScriptWord>& words)
{
    // The discount taken from every seen bigram and trigram count, given to the lower order.
    constexpr double kDiscount = 0.5;
    using Gram = std::vector<std::string>;
    std::map<Gram, double> counts[3];
    std::vector<std::string> stream{"<s>"};
    std::vector<size_t> lineStarts{1}; // indices into stream of each line's first word
    for (const ScriptWord& w : words) {
        if (w.key.empty()) {
            if (w.lineEnd && stream.size() > lineStarts.back())
                lineStarts.push_back(stream.size());
            continue;
        }
        stream.push_back(w.key);
        if (w.lineEnd)
            lineStarts.push_back(stream.size());
    }
    stream.emplace_back("</s>");
    const auto add = [&](const Gram& g) { counts[g.size() - 1][g] += 1; };
    for (size_t i = 0; i < stream.size(); ++i)
        for (size_t order = 1; order <= 3 && i + order <= stream.size(); ++order)
            add(Gram(stream.begin() + static_cast<std::ptrdiff_t>(i),
                     stream.begin() + static_cast<std::ptrdiff_t>(i + order)));
    // Each line is also a sentence of its own.
    const size_t lastWord = stream.size() - 2;
    for (const size_t start : lineStarts) {
        if (start <= 1 || start > lastWord)
            continue;
        add({"<s>", stream[start]});
        if (start + 1 <= lastWord)
            add({"<s>", stream[start], stream[start + 1]});
        add({stream[start - 1], "</s>"});
        if (start >= 3)
            add({stream[start - 2], stream[start - 1], "</s>"});
    }
    counts[0].erase({"<s>"});

    // Unigrams: add-one over the vocabulary (with </s>), so no script word is ever ruled out.
    double total = 0;
    for (const auto& [g, c] : counts[0])
        total += c;
    const double vocabulary = static_cast<double>(counts[0].size());
    std::map<std::string, double> unigram;
    for (const auto& [g, c] : counts[0])
        unigram[g[0]] = (c + 1) / (total + vocabulary);

    // Higher orders: absolute discounting, the mass taken shared by the lower order.
    std::map<Gram, double> probability[3];
    std::map<Gram, double> backoff[2]; // by history of 1 and 2 words
    for (const auto& [g, p] : unigram)
        probability[0][{g}] = p;
    for (int order = 2; order <= 3; ++order) {
        std::map<Gram, std::pair<double, double>> history; // count, distinct followers
        for (const auto& [g, c] : counts[order - 1]) {
            auto& h = history[Gram(g.begin(), g.end() - 1)];
            h.first += c;
            h.second += 1;
        }
        std::map<Gram, double> lowerMassSeen;
        for (const auto& [g, c] : counts[order - 1]) {
            const Gram h(g.begin(), g.end() - 1);
            const double p = (c - kDiscount) / history[h].first;
            probability[order - 1][g] = p;
            lowerMassSeen[h] += probability[order - 2][Gram(g.begin() + 1, g.end())];
        }
        for (const auto& [h, stats] : history) {
            const double left = kDiscount * stats.second / stats.first;
            const double lower = std::max(1e-9, 1 - lowerMassSeen[h]);
            backoff[order - 2][h] = left / lower;
        }
    }

    std::ostringstream arpa;
    arpa << "\\data\\\n";
    arpa << "ngram 1=" << probability[0].size() + 1 << '\n';
    arpa << "ngram 2=" << probability[1].size() << '\n';
    arpa << "ngram 3=" << probability[2].size() << "\n\n";
    const auto writeOrder = [&](int order) {
        arpa << '\\' << order << "-grams:\n";
        if (order == 1)
            arpa << "-99.000000 <s> " << formatLog(backoff[0][{"<s>"}]) << '\n';
        for (const auto& [g, p] : probability[order - 1]) {
            arpa << formatLog(p);
            for (const std::string& w : g)
                arpa << ' ' << w;
            if (order < 3)
                if (const auto b = backoff[order - 1].find(g); b != backoff[order - 1].end())
                    arpa << ' ' << formatLog(b->second);
            arpa << '\n';
        }
        arpa << '\n';
    };
    for (int order = 1; order <= 3; ++order)
        writeOrder(order);
    arpa << "\\end\\\n";
    return arpa.str();
}

namespace {

// Above this many cells the alignment keeps to a band around the diagonal, so that a long
// file's memory stays bounded (a byte a cell).
constexpr size_t kMaxAlignCells = 64u * 1000 * 1000;

// Seconds a character of a word takes when nothing was found to measure the pace by.
constexpr double kDefaultSecondsPerChar = 0.07;

// A word placed between two others gets at least this long, taken from them when needed.
constexpr double kMinPlacedSeconds = 0.05;
// A matched word heard with less confidence than this, and more than kStrayPause seconds
// from the words beside it in its line, is taken for a stray match.
constexpr double kDoubtful = 0.5;
constexpr double kStrayPause = 1.0;

enum Step : uint8_t
{
    Match,      // the same word
    Substitute, // another word in its place
    Deleted,    // a script word not heard
    Inserted,   // a heard word not in the script
};

// For each script key, the index of the recognized word aligned to it (-1 for none) and
// whether the two are the same word.
std::vector<std::pair<long, bool>> alignKeys(const std::vector<std::string>& script,
                                             const std::vector<std::string>& heard)
{
    const size_t n = script.size();
    const size_t m = heard.size();
    // Row i covers the heard words [lo(i), hi(i)]: all of them, or a band around the line
    // from (0, 0) to (n, m) when the table would be too large.
    size_t band = m;
    if ((n + 1) * (m + 1) > kMaxAlignCells)
        band = std::max<size_t>(kMaxAlignCells / (2 * (n + 1)), 64);
    const auto lo = [&](size_t i) {
        const size_t centre = n ? i * m / n : 0;
        return centre > band ? centre - band : 0;
    };
    const auto hi = [&](size_t i) {
        const size_t centre = n ? i * m / n : 0;
        return std::min(m, centre + band);
    };
    constexpr uint32_t kFar = std::numeric_limits<uint32_t>::max() / 2;
    std::vector<std::vector<uint8_t>> steps(n + 1);
    std::vector<uint32_t> previous(m + 1, kFar);
    std::vector<uint32_t> current(m + 1, kFar);
    for (size_t i = 0; i <= n; ++i) {
        const size_t from = lo(i);
        const size_t to = hi(i);
        steps[i].assign(to - from + 1, Inserted);
        std::fill(current.begin(), current.end(), kFar);
        for (size_t j = from; j <= to; ++j) {
            uint32_t best = kFar;
            uint8_t step = Inserted;
            if (i == 0 && j == 0) {
                best = 0;
            }
            if (i > 0 && j > 0 && previous[j - 1] < kFar) {
                const bool same = script[i - 1] == heard[j - 1];
                best = previous[j - 1] + (same ? 0 : 1);
                step = same ? Match : Substitute;
            }
            // Of a script word left out and another paired with a word not in the script,
            // equally good, the later one is left out: a line's first words then take the
            // first times heard of it rather than the pause before it.
            if (i > 0 &&
                (previous[j] + 1 < best || (previous[j] + 1 == best && step == Substitute))) {
                best = previous[j] + 1;
                step = Deleted;
            }
            if (j > 0 && current[j - 1] + 1 < best) {
                best = current[j - 1] + 1;
                step = Inserted;
            }
            current[j] = best;
            steps[i][j - from] = step;
        }
        std::swap(previous, current);
    }
    std::vector<std::pair<long, bool>> aligned(n, {-1, false});
    size_t i = n;
    size_t j = m;
    // A band too narrow to reach the corner leaves the rest unaligned.
    if (j > hi(i) || j < lo(i))
        return aligned;
    while (i > 0 || j > 0) {
        if (j < lo(i) || j > hi(i))
            break;
        const uint8_t step = steps[i][j - lo(i)];
        if (i > 0 && j > 0 && (step == Match || step == Substitute)) {
            aligned[i - 1] = {static_cast<long>(j - 1), step == Match};
            --i;
            --j;
        } else if (i > 0 && (step == Deleted || j == 0)) {
            --i;
        } else {
            --j;
        }
    }
    return aligned;
}

bool endsLine(const ScriptWord& w)
{
    return w.lineEnd || w.paragraphEnd;
}

// A word heard with little confidence, far from the words the script puts beside it in its
// line, was most likely something else (music, a noise, a word of another speaker) that the
// script's language model made into a word of the script: it is left unmatched, and placed
// beside its line's words instead.
void dropStrayMatches(const std::vector<ScriptWord>& script, const std::vector<size_t>& keyed,
                      const std::vector<Word>& heard, std::vector<std::pair<long, bool>>& aligned)
{
    const auto matched = [&](size_t k) { return k < aligned.size() && aligned[k].second; };
    // The pause between the heard words of keys a and b (a before b), or -1 when either is
    // not matched or they are not neighbours in the script.
    const auto pause = [&](size_t a, size_t b) {
        if (!matched(a) || !matched(b) || keyed[b] != keyed[a] + 1)
            return -1.0;
        return heard[static_cast<size_t>(aligned[b].first)].start -
               heard[static_cast<size_t>(aligned[a].first)].end;
    };
    std::vector<size_t> stray;
    for (size_t k = 0; k < aligned.size(); ++k) {
        if (!matched(k) || heard[static_cast<size_t>(aligned[k].first)].confidence >= kDoubtful)
            continue;
        const size_t at = keyed[k];
        const bool first = at == 0 || endsLine(script[at - 1]);
        const bool last = endsLine(script[at]);
        const double before = k > 0 ? pause(k - 1, k) : -1;
        const double after = pause(k, k + 1);
        const bool farBefore = before > kStrayPause;
        const bool farAfter = after > kStrayPause;
        if ((first && !last && farAfter) || (last && !first && farBefore) ||
            (!first && !last && farBefore && farAfter))
            stray.push_back(k);
    }
    for (size_t k : stray)
        aligned[k] = {-1, false};
}

} // namespace

std::vector<TimedScriptWord> alignScript(const std::vector<ScriptWord>& script,
                                         const std::vector<Word>& recognized, double mediaEnd)
{
    std::vector<Word> heard;
    std::vector<std::string> heardKeys;
    for (const Word& w : recognized) {
        std::string text = spokenText(w.text);
        if (text.empty())
            continue;
        heardKeys.push_back(text);
        heard.push_back(w);
    }
    std::vector<std::string> keys;
    std::vector<size_t> keyed; // script index of each key
    for (size_t i = 0; i < script.size(); ++i) {
        if (!script[i].key.empty()) {
            keys.push_back(script[i].key);
            keyed.push_back(i);
        }
    }
    auto aligned = alignKeys(keys, heardKeys);
    dropStrayMatches(script, keyed, heard, aligned);

    const size_t n = script.size();
    std::vector<TimedScriptWord> timed(n);
    std::vector<bool> anchored(n, false);
    double spokenSeconds = 0;
    double spokenChars = 0;
    double lastEnd = 0;
    for (size_t k = 0; k < keyed.size(); ++k) {
        const auto [index, same] = aligned[k];
        if (index < 0)
            continue;
        const Word& w = heard[static_cast<size_t>(index)];
        TimedScriptWord& t = timed[keyed[k]];
        t.start = std::max(w.start, lastEnd);
        t.end = std::max(w.end, t.start);
        if (mediaEnd > 0) {
            t.start = std::min(t.start, mediaEnd);
            t.end = std::min(t.end, mediaEnd);
        }
        lastEnd = t.end;
        t.found = same;
        t.confidence = same ? w.confidence : -1;
        anchored[keyed[k]] = true;
        if (same) {
            spokenSeconds += t.end - t.start;
            spokenChars += static_cast<double>(charCount(script[keyed[k]].text));
        }
    }
    const double secondsPerChar =
        spokenChars > 0 ? spokenSeconds / spokenChars : kDefaultSecondsPerChar;
    const double end = mediaEnd > 0 ? mediaEnd : std::max(lastEnd, 0.0);

    // The words without a time, run by run, between the timed ones around them.
    for (size_t i = 0; i < n;) {
        if (anchored[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        double chars = 0;
        while (j < n && !anchored[j])
            chars += static_cast<double>(std::max<size_t>(1, charCount(script[j++].text)));
        const bool hasBefore = i > 0;
        const bool hasAfter = j < n;
        double from = 0;
        double to = end;
        if (hasBefore && hasAfter) {
            from = timed[i - 1].end;
            to = timed[j].start;
            const double needed = kMinPlacedSeconds * static_cast<double>(j - i);
            // Words that begin a line were said with the words after them, those that end one
            // with the words before: across a longer pause they keep to that side of it.
            const double spoken = std::max(needed, chars * secondsPerChar);
            const bool beginsLine = endsLine(script[i - 1]);
            const bool closesLine = endsLine(script[j - 1]);
            if (to - from > spoken && beginsLine != closesLine) {
                if (beginsLine)
                    from = to - spoken;
                else
                    to = from + spoken;
            }
            if (to - from < needed) {
                // Too little room: the neighbours give up their nearer halves.
                TimedScriptWord& before = timed[i - 1];
                TimedScriptWord& after = timed[j];
                from = std::min(from, (before.start + before.end) / 2);
                to = std::max(to, (after.start + after.end) / 2);
                before.end = from;
                after.start = to;
            }
        } else if (hasAfter) {
            to = timed[j].start;
            from = std::max(0.0, to - chars * secondsPerChar);
        } else if (hasBefore) {
            from = timed[i - 1].end;
            to = std::min(end, from + chars * secondsPerChar);
        }
        to = std::max(to, from);
        double at = from;
        for (size_t k = i; k < j; ++k) {
            const double share =
                static_cast<double>(std::max<size_t>(1, charCount(script[k].text))) / chars;
            timed[k].start = at;
            at += (to - from) * share;
            timed[k].end = k + 1 == j ? to : at;
        }
        i = j;
    }
    // In order and without overlap, inside the media.
    double previousEnd = 0;
    for (TimedScriptWord& t : timed) {
        t.start = std::max(t.start, previousEnd);
        t.end = std::max(t.end, t.start);
        if (mediaEnd > 0) {
            t.start = std::min(t.start, mediaEnd);
            t.end = std::min(t.end, mediaEnd);
        }
        previousEnd = t.end;
    }
    return timed;
}

std::vector<Segment> scriptSegments(const std::vector<ScriptWord>& script,
                                    const std::vector<TimedScriptWord>& timed,
                                    const SegmentLimits& limits)
{
    // As for recognized speech, a piece costs kPieceCost plus kShortCost over its fill and a
    // piece of a single word much more; a cut gains the pause it falls in, and more where the
    // script ends a line or a paragraph, so that its lines become the cues when they fit.
    constexpr double kPieceCost = 0.3;
    constexpr double kShortCost = 0.04;
    constexpr double kLoneWordCost = 10.0;
    constexpr double kLineEndGain = 0.6;
    constexpr double kParagraphEndGain = 3.0;
    constexpr double kEpsilon = 1e-9;
    const size_t n = script.size();
    std::vector<size_t> chars(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
        chars[i + 1] = chars[i] + charCount(script[i].text);
    const auto textChars = [&](size_t a, size_t b) { return chars[b] - chars[a] + b - a - 1; };
    const auto duration = [&](size_t a, size_t b) { return timed[b - 1].end - timed[a].start; };
    const auto gainBefore = [&](size_t a) {
        const ScriptWord& w = script[a - 1];
        const double pause = std::max(0.0, timed[a].start - timed[a - 1].end);
        return pause + (w.paragraphEnd ? kParagraphEndGain : w.lineEnd ? kLineEndGain : 0.0);
    };
    const double maxDuration = std::max(limits.maxDuration, kEpsilon);
    const double maxChars = static_cast<double>(std::max<size_t>(limits.maxChars, 1));

    std::vector<double> best(n + 1, std::numeric_limits<double>::infinity());
    std::vector<size_t> cutBefore(n + 1, 0);
    best[0] = 0;
    for (size_t b = 1; b <= n; ++b) {
        for (size_t a = b; a-- > 0;) {
            const bool fits = textChars(a, b) <= limits.maxChars &&
                              duration(a, b) <= limits.maxDuration + kEpsilon;
            if (b - a > 1 && !fits)
                break;
            // A paragraph's end inside a piece is never crossed.
            if (a + 1 < b && script[a].paragraphEnd)
                break;
            const double fill =
                std::max({duration(a, b) / maxDuration,
                          static_cast<double>(textChars(a, b)) / maxChars, kEpsilon});
            double cost = best[a] + kPieceCost + kShortCost / fill;
            if (b - a == 1)
                cost += kLoneWordCost;
            if (a > 0)
                cost -= gainBefore(a);
            if (cost < best[b]) {
                best[b] = cost;
                cutBefore[b] = a;
            }
        }
    }
    std::vector<std::pair<size_t, size_t>> pieces;
    for (size_t b = n; b > 0; b = cutBefore[b])
        pieces.emplace_back(cutBefore[b], b);
    std::reverse(pieces.begin(), pieces.end());

    const auto toMs = [](double s) { return static_cast<int64_t>(std::llround(s * 1000.0)); };
    std::vector<Segment> segments;
    segments.reserve(pieces.size());
    for (const auto& [a, b] : pieces) {
        Segment s{toMs(timed[a].start), toMs(timed[b - 1].end), {}, {}};
        if (!segments.empty())
            s.startMs = std::max(s.startMs, segments.back().endMs);
        s.endMs = std::max(s.endMs, s.startMs);
        for (size_t i = a; i < b; ++i) {
            if (i > a)
                s.text += ' ';
            s.text += script[i].text;
            SegmentWord w{script[i].text, toMs(timed[i].start), toMs(timed[i].end),
                          timed[i].confidence};
            w.startMs =
                std::clamp(w.startMs, s.words.empty() ? s.startMs : s.words.back().endMs, s.endMs);
            w.endMs = std::clamp(w.endMs, w.startMs, s.endMs);
            s.words.push_back(std::move(w));
        }
        segments.push_back(std::move(s));
    }
    return segments;
}

} // namespace engine
