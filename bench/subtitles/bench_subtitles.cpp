// How readable the program's subtitles are, on synthesised speech with known sentence timings
// and on real speech.
//
// The fixtures are made at run time in a temporary folder:
// - Synthesised: eight paragraphs of six sentences, each sentence spoken on its own by
//   espeak-ng or flite (voice and speed vary from sentence to sentence), then joined with
//   known pauses of 0.25 s to 1.2 s between the end of one sentence's speech and the start of
//   the next into one 16 kHz mono wav file per paragraph, with a faint noise floor. A
//   sentence's known start is its first 10 ms frame whose energy is above 1/50 of the
//   sentence's loudest frame; its known end is the last such frame.
// - Real: the LibriVox clips of Debian's pocketsphinx-testdata, one file each; no sentence
//   timings, so only the rule shares and the word error rate are computed on them.
//
// The fixtures are split once, by voice and by clip, into a tuning part and a held-out part;
// change the program's shaping by looking at the tuning figures only, and read the held-out
// ones to see whether the change holds on speech it was not tuned on:
//   tuning:   espeak-ng en-us and en+f3, flite slt and kal, LibriVox 0870 and 0890
//   held-out: espeak-ng en-gb and en-us+m3, flite rms and awb, LibriVox 0880, 0920, 0930
//
// The headless program runs once per part on all of that part's files, with the built
// engine, SubRip output and a configuration of its own (a copy of the executable in the
// temporary folder, so that no config.txt beside the build's executable is read). Arguments
// the bench does not know are passed to the program; each --variant "ARGS" adds one more
// set of runs with those arguments, so that one run can compare, say, "" and "--no-shaping".
//
// Per part and source it reports the share of cues meeting each readability rule; on the
// synthesised part the error of the cue starts against the known sentence starts and the
// capitals at the start of cues that begin in the middle of a sentence; and the word error
// rate against the known text. It also runs the engine on its own on each synthesised file and
// measures the start of the word nearest to each known sentence start, from the engine's
// words file. --without-words adds a run like the first with the engine's words file withheld
// from the program, so that the cue starts shaped with and without word times are compared in
// one run.
//
// Needs at run time: espeak-ng, flite, ffmpeg and pocketsphinx-testdata.

#include "editdistance.h"
#include "subtitlecheck.h"
#include "wavfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

using subtitlecheck::Cue;

namespace {

constexpr int SampleRate = 16000;
constexpr int FrameSamples = SampleRate / 100; // 10 ms
// Silence kept around each sentence's speech when it is cut out of its own file.
constexpr int MarginSamples = SampleRate * 30 / 1000;
constexpr double LeadIn = 0.5;    // seconds of silence before a paragraph's first sentence
constexpr double LeadOut = 1.0;   // and after its last
constexpr int NoiseAmplitude = 6; // about -75 dBFS: a recording is never digitally silent

// A cue start counts for a sentence start when it is this close (seconds).
constexpr double MatchWindow = 1.5;
// A cue starts mid-sentence when its start lies inside a sentence's speech, at least this
// long after the sentence began and before it ends (seconds), and it is not the cue found
// for that sentence's start. The margins keep a late start of the sentence itself, or an
// early start of the next one, from counting.
constexpr double MidAfterStart = 0.5;
constexpr double MidBeforeEnd = 0.25;

// Pauses between sentences, seconds of silence from the end of one's speech to the start of
// the next; taken in turn over all paragraphs.
constexpr std::array Pauses{0.6, 0.3, 1.0, 0.25, 0.8, 0.4, 1.2, 0.3, 0.7, 0.5, 0.9, 0.35};
constexpr std::array EspeakSpeeds{150, 175, 160, 190, 165, 180, 155, 185, 170};
constexpr std::array FliteStretches{1.0, 0.9, 1.1, 0.95, 1.05, 0.88, 1.12};

enum Part
{
    Tuning,
    HeldOut,
    PartCount
};
enum Source
{
    Synthetic,
    LibriVox,
    SourceCount
};

const char* partName(int part)
{
    return part == Tuning ? "tuning" : "held-out";
}

struct Voice
{
    bool flite = false;
    const char* name = "";
};

const Voice EnUs{false, "en-us"};
const Voice EnF3{false, "en+f3"};
const Voice EnGb{false, "en-gb"};
const Voice EnUsM3{false, "en-us+m3"};
const Voice Kal{true, "kal"};
const Voice Slt{true, "slt"};
const Voice Rms{true, "rms"};
const Voice Awb{true, "awb"};

struct Line
{
    const char* text;
    const char* spoken = nullptr; // the words said, where the text has digits
};

struct Paragraph
{
    const char* name;
    Part part;
    std::vector<Voice> voices; // taken in turn, sentence by sentence
    std::vector<Line> lines;
};

const std::vector<Paragraph>& paragraphs()
{
    static const std::vector<Paragraph> all{
        {"library",
         Tuning,
         {EnUs},
         {{"The bus was late again, so Martha walked the last part of the way to the library."},
          {"It had rained all night."},
          {"Puddles covered the pavement, and the air smelled of wet leaves and warm bread from "
           "the bakery on the corner."},
          {"She stopped to look at the old clock above the station, which had shown a quarter "
           "past nine for as long as anyone could remember."},
          {"Nobody ever fixed it."},
          {"People in the town simply learned to ignore it, the way you ignore a friend who "
           "always tells the same joke."}}},
        {"keys",
         Tuning,
         {EnF3, Kal},
         {{"\"Have you seen my keys anywhere?\" asked Daniel."},
          {"\"They are on the kitchen table, next to the fruit bowl.\""},
          {"\"I looked there twice.\""},
          {"\"Then look a third time, because that is where I saw them ten minutes ago.\""},
          {"\"Found them.\""},
          {"\"Good, now hurry up or we will miss the start of the film.\""}}},
        {"flood",
         Tuning,
         {Slt},
         {{"In the spring of that year the river rose higher than anyone in the valley had ever "
           "seen."},
          {"Farmers moved their animals to the hills and carried sacks of grain up into the lofts "
           "of their barns."},
          {"The water stayed for 3 weeks.", "The water stayed for three weeks."},
          {"When it finally went down, it left behind a thick layer of grey mud that covered the "
           "fields, the roads and the lower rooms of almost every house along the bank."},
          {"The children thought it was wonderful."},
          {"Their parents did not."}}},
        {"bridge",
         Tuning,
         {Kal, EnF3},
         {{"Welcome to the evening news."},
          {"Tonight we report on a new bridge that will connect the two halves of the city."},
          {"Work began 18 months ago and the bridge will open to traffic next Monday.",
           "Work began eighteen months ago and the bridge will open to traffic next Monday."},
          {"It is 400 metres long and cost more than 90 million pounds.",
           "It is four hundred metres long and cost more than ninety million pounds."},
          {"Some residents welcomed the project, while others complained about the noise and the "
           "dust that filled their streets for more than a year."},
          {"We will have more on that story after the break."}}},
        {"bees",
         HeldOut,
         {EnGb},
         {{"My grandfather kept bees behind his cottage at the edge of the forest."},
          {"Every summer he wore a white suit and a hat with a net, and he moved slowly among the "
           "hives as if he were walking in his sleep."},
          {"He was never stung."},
          {"At least, that is what he told us, and none of us ever dared to check."},
          {"The honey he made was dark and thick, and it tasted faintly of the pine trees that "
           "grew all around the garden."},
          {"I still have one jar of it."}}},
        {"station",
         HeldOut,
         {EnUsM3, Awb},
         {{"\"Excuse me, is this the train to the coast?\""},
          {"\"No, that one leaves from platform 6, on the other side of the bridge.\"",
           "No, that one leaves from platform six, on the other side of the bridge."},
          {"\"Oh no.\""},
          {"\"Do not worry, you still have about 10 minutes.\"",
           "Do not worry, you still have about ten minutes."},
          {"\"Thank you so much, I would have gone to the wrong town entirely.\""},
          {"\"It happens all the time, the signs in this station are terrible.\""}}},
        {"harbour",
         HeldOut,
         {Rms},
         {{"The ship left the harbour just before dawn."},
          {"A cold wind blew from the north, and the sailors pulled their coats tight as they "
           "worked on the deck."},
          {"Captain Reed stood at the wheel and said nothing for a long time."},
          {"He was thinking about the storm that had sunk his first ship twenty years earlier, on "
           "a night very much like this one, when the sea had turned black and the waves rose "
           "higher than the mast."},
          {"Then he smiled."},
          {"This time, he told himself, things would be different."}}},
        {"cake",
         HeldOut,
         {Awb, EnUsM3},
         {{"Preheat the oven to 200 degrees.", "Preheat the oven to two hundred degrees."},
          {"Mix the flour, the sugar and 2 eggs in a large bowl until the batter is smooth.",
           "Mix the flour, the sugar and two eggs in a large bowl until the batter is smooth."},
          {"Pour it into a tin and bake it for about 35 minutes, or until a knife pushed into the "
           "middle comes out clean.",
           "Pour it into a tin and bake it for about thirty five minutes, or until a knife pushed "
           "into the middle comes out clean."},
          {"Let the cake cool."},
          {"If you cut it while it is still hot, it will fall apart, and all your work will have "
           "been for nothing."},
          {"Serve it with fresh cream."}}},
    };
    return all;
}

const QString LibriVoxDir = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");

struct Clip
{
    const char* id;
    Part part;
};

// About 12 s of speech in each part.
const Clip LibriVoxClips[] = {
    {"sense_and_sensibility_01_austen_64kb-0870", Tuning},
    {"sense_and_sensibility_01_austen_64kb-0890", Tuning},
    {"sense_and_sensibility_01_austen_64kb-0880", HeldOut},
    {"sense_and_sensibility_01_austen_64kb-0920", HeldOut},
    {"sense_and_sensibility_01_austen_64kb-0930", HeldOut},
};

struct KnownSentence
{
    double start = 0; // seconds from the start of the file
    double end = 0;
    QString voice;
    QString text;
};

struct Media
{
    QString path;
    Part part = Tuning;
    Source source = Synthetic;
    double seconds = 0;
    QString reference; // the words spoken
    QList<KnownSentence> sentences;
};

struct Tools
{
    QString espeak;
    QString flite;
    QString ffmpeg;
};

// Runs a program to its end; returns "" on success, otherwise what went wrong. Its standard
// output goes to *out when given.
QString run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
            int timeoutMs = 120000)
{
    QProcess p;
    if (!out)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return program + u' ' + args.join(u' ') + u'\n' +
               QString::fromLocal8Bit(out ? p.readAllStandardError() : p.readAll());
    }
    if (out)
        *out = p.readAllStandardOutput();
    return {};
}

// Speaks one sentence and returns its samples at 16 kHz, mono.
QString synthesize(const Tools& tools, const Voice& voice, const QString& text, int index,
                   const QString& dir, std::vector<qint16>& samples)
{
    const QString wav = QDir(dir).filePath(QStringLiteral("sentence-%1.wav").arg(index));
    QString error;
    if (voice.flite)
        error = run(tools.flite, {QStringLiteral("-voice"), QString::fromLatin1(voice.name),
                                  QStringLiteral("--setf"),
                                  QStringLiteral("duration_stretch=%1")
                                      .arg(FliteStretches[index % FliteStretches.size()]),
                                  QStringLiteral("-t"), text, QStringLiteral("-o"), wav});
    else
        error = run(tools.espeak,
                    {QStringLiteral("-v"), QString::fromLatin1(voice.name), QStringLiteral("-s"),
                     QString::number(EspeakSpeeds[index % EspeakSpeeds.size()]),
                     QStringLiteral("-w"), wav, text});
    if (!error.isEmpty())
        return error;
    QByteArray pcm;
    error = run(tools.ffmpeg,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                 QStringLiteral("-ar"), QString::number(SampleRate), QStringLiteral("-ac"),
                 QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("s16le"),
                 QStringLiteral("-")},
                &pcm);
    QFile::remove(wav);
    if (!error.isEmpty())
        return error;
    samples.resize(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
    return {};
}

struct SpeechBounds
{
    qsizetype onset = 0; // first sample of the first frame above the threshold
    qsizetype end = 0;   // one past the last frame above it
};

// Where the speech of a clean synthesised sentence begins and ends: the first and last
// 10 ms frame whose RMS is above 1/50 (-34 dB) of the loudest frame's.
std::optional<SpeechBounds> speechBounds(const std::vector<qint16>& samples)
{
    std::vector<double> rms;
    for (size_t at = 0; at + FrameSamples <= samples.size(); at += FrameSamples) {
        double sum = 0;
        for (size_t i = at; i < at + FrameSamples; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        rms.push_back(std::sqrt(sum / FrameSamples));
    }
    if (rms.empty())
        return std::nullopt;
    const double threshold = std::max(*std::max_element(rms.begin(), rms.end()) / 50, 50.0);
    const auto first =
        std::find_if(rms.begin(), rms.end(), [&](double r) { return r > threshold; });
    if (first == rms.end())
        return std::nullopt;
    const auto last =
        std::find_if(rms.rbegin(), rms.rend(), [&](double r) { return r > threshold; });
    return SpeechBounds{(first - rms.begin()) * FrameSamples, (rms.rend() - last) * FrameSamples};
}

// Speaks a paragraph sentence by sentence and joins the sentences with known pauses.
QString buildParagraph(const Tools& tools, const Paragraph& paragraph, const QString& dir,
                       int& counter, Media& media)
{
    std::vector<qint16> audio(static_cast<size_t>(LeadIn * SampleRate), 0);
    qsizetype speechEnd = 0;
    QStringList spoken;
    for (size_t i = 0; i < paragraph.lines.size(); ++i) {
        const Line& line = paragraph.lines[i];
        const Voice& voice = paragraph.voices[i % paragraph.voices.size()];
        const QString text = QString::fromUtf8(line.text);
        const int index = counter++;
        std::vector<qint16> samples;
        if (const QString error = synthesize(tools, voice, text, index, dir, samples);
            !error.isEmpty())
            return error;
        const std::optional<SpeechBounds> bounds = speechBounds(samples);
        if (!bounds)
            return QStringLiteral("no speech in \"%1\" by %2").arg(text, voice.name);
        const qsizetype from = std::max<qsizetype>(0, bounds->onset - MarginSamples);
        const qsizetype to = std::min<qsizetype>(static_cast<qsizetype>(samples.size()),
                                                 bounds->end + MarginSamples);
        const qsizetype wantedOnset =
            i == 0 ? static_cast<qsizetype>(LeadIn * SampleRate)
                   : speechEnd + static_cast<qsizetype>(Pauses[index % Pauses.size()] * SampleRate);
        const qsizetype lead = bounds->onset - from;
        const qsizetype silence =
            std::max<qsizetype>(0, wantedOnset - lead - static_cast<qsizetype>(audio.size()));
        audio.insert(audio.end(), silence, 0);
        const qsizetype onset = static_cast<qsizetype>(audio.size()) + lead;
        audio.insert(audio.end(), samples.begin() + from, samples.begin() + to);
        speechEnd = onset + (bounds->end - bounds->onset);
        media.sentences << KnownSentence{
            static_cast<double>(onset) / SampleRate, static_cast<double>(speechEnd) / SampleRate,
            QString::fromLatin1(voice.flite ? "flite " : "espeak-ng ") +
                QString::fromLatin1(voice.name),
            text};
        spoken << QString::fromUtf8(line.spoken ? line.spoken : line.text);
    }
    audio.insert(audio.end(), static_cast<size_t>(LeadOut * SampleRate), 0);
    quint32 state = 12345;
    for (qint16& s : audio) {
        state = state * 1664525u + 1013904223u;
        const int noise =
            static_cast<int>((state >> 16) % (2 * NoiseAmplitude + 1)) - NoiseAmplitude;
        s = static_cast<qint16>(std::clamp(s + noise, -32768, 32767));
    }
    media.path = QDir(dir).filePath(QString::fromLatin1(paragraph.name) + QStringLiteral(".wav"));
    media.part = paragraph.part;
    media.source = Synthetic;
    media.seconds = static_cast<double>(audio.size()) / SampleRate;
    media.reference = spoken.join(u' ');
    if (!writeMonoWav(media.path, audio, SampleRate))
        return QStringLiteral("cannot write ") + media.path;

    // The known timings beside the audio, for a look with --keep.
    QFile timings(
        QDir(dir).filePath(QString::fromLatin1(paragraph.name) + QStringLiteral(".sentences.tsv")));
    if (timings.open(QIODevice::WriteOnly)) {
        timings.write("start\tend\tvoice\ttext\n");
        for (const KnownSentence& s : std::as_const(media.sentences))
            timings.write(QStringLiteral("%1\t%2\t%3\t%4\n")
                              .arg(s.start, 0, 'f', 3)
                              .arg(s.end, 0, 'f', 3)
                              .arg(s.voice, s.text)
                              .toUtf8());
    }
    return {};
}

QString buildLibriVox(QList<Media>& media)
{
    QFile transcription(LibriVoxDir + QStringLiteral("/transcription"));
    if (!transcription.open(QIODevice::ReadOnly))
        return QStringLiteral("pocketsphinx-testdata is not installed (no %1)")
            .arg(transcription.fileName());
    static const QRegularExpression line(QStringLiteral(R"(<s>\s*(.*?)\s*</s>\s*\((\S+)\))"));
    QHash<QString, QString> references;
    for (const QString& l : QString::fromUtf8(transcription.readAll()).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            references.insert(m.captured(2), m.captured(1));
    }
    for (const Clip& clip : LibriVoxClips) {
        Media m;
        m.path = LibriVoxDir + u'/' + QString::fromLatin1(clip.id) + QStringLiteral(".wav");
        m.part = clip.part;
        m.source = LibriVox;
        m.reference = references.value(QString::fromLatin1(clip.id));
        const QFileInfo info(m.path);
        if (!info.exists() || m.reference.isEmpty())
            return QStringLiteral("LibriVox clip %1 or its transcription is missing").arg(clip.id);
        m.seconds = static_cast<double>(info.size() - 44) / (SampleRate * 2); // 16 kHz mono
        media << m;
    }
    return {};
}

// The lower-case words of a text, for the word error rate.
QStringList words(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[a-z']+"));
    QStringList out;
    for (const QRegularExpressionMatch& m : word.globalMatch(text.toLower()))
        out << m.captured();
    return out;
}

// Whether a cue's text begins with a capital letter; the word "I" and its contractions
// ("I'm", "I'll", "I've", "I'd") are capitals wherever they stand and do not count.
bool startsWithCapital(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && !text[i].isLetterOrNumber())
        ++i;
    if (i == text.size() || !text[i].isUpper())
        return false;
    qsizetype end = i;
    while (end < text.size() &&
           (text[end].isLetter() || text[end] == u'\'' || text[end] == u'\u2019'))
        ++end;
    const QString word = text.mid(i, end - i);
    return word != u"I" && !word.startsWith(u"I'") && !word.startsWith(u"I\u2019");
}

bool startsWithLowerCase(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && !text[i].isLetterOrNumber())
        ++i;
    return i < text.size() && text[i].isLower();
}

struct Figures
{
    int files = 0;
    int missingFiles = 0; // no subtitle file, or one that could not be read
    double audioSeconds = 0;
    subtitlecheck::Report rules;
    // Cue starts against the known sentence starts.
    int sentences = 0;
    int matched = 0;
    double absErrorSum = 0;
    double signedErrorSum = 0;
    double worstEarly = 0; // the most negative error, seconds
    int earlyOver100ms = 0;
    std::vector<double> absErrors; // seconds, of each matched start
    int sentenceStartsLowerCase = 0;
    // Cues that begin inside a sentence.
    int midCues = 0;
    int midCapitals = 0;
    qsizetype werErrors = 0;
    qsizetype werWords = 0;
};

void evaluate(const Media& media, const QList<Cue>& cues, Figures& f)
{
    f.rules.add(subtitlecheck::check(cues));
    QStringList heard;
    for (const Cue& cue : cues)
        heard << cue.text();
    const QStringList reference = words(media.reference);
    f.werErrors += editDistance(reference, words(heard.join(u' ')));
    f.werWords += reference.size();
    if (media.source != Synthetic)
        return;

    // For each known sentence start, the cue whose start is nearest. A cue that starts
    // before the previous sentence's speech has ended holds words of that sentence: it is
    // no start of this one, which then counts as missed rather than as started early.
    std::vector<qsizetype> matchOf(media.sentences.size(), -1);
    for (qsizetype s = 0; s < media.sentences.size(); ++s) {
        const double start = media.sentences[s].start;
        const double previousEnd = s > 0 ? media.sentences[s - 1].end : 0.0;
        double best = MatchWindow;
        for (qsizetype c = 0; c < cues.size(); ++c) {
            const double cueStart = cues[c].startMs / 1000.0;
            if (s > 0 && cueStart < previousEnd)
                continue;
            const double distance = std::abs(cueStart - start);
            if (distance <= best && (matchOf[s] < 0 || distance < best)) {
                best = distance;
                matchOf[s] = c;
            }
        }
        ++f.sentences;
        if (matchOf[s] < 0)
            continue;
        const Cue& cue = cues[matchOf[s]];
        const double error = cue.startMs / 1000.0 - start;
        ++f.matched;
        f.absErrorSum += std::abs(error);
        f.signedErrorSum += error;
        f.worstEarly = std::min(f.worstEarly, error);
        f.earlyOver100ms += error < -0.1 ? 1 : 0;
        f.absErrors.push_back(std::abs(error));
        f.sentenceStartsLowerCase += startsWithLowerCase(cue.text()) ? 1 : 0;
    }
    for (qsizetype c = 0; c < cues.size(); ++c) {
        const double start = cues[c].startMs / 1000.0;
        for (qsizetype s = 0; s < media.sentences.size(); ++s) {
            const KnownSentence& sentence = media.sentences[s];
            if (start >= sentence.start + MidAfterStart && start < sentence.end - MidBeforeEnd &&
                matchOf[s] != c) {
                ++f.midCues;
                f.midCapitals += startsWithCapital(cues[c].text()) ? 1 : 0;
                break;
            }
        }
    }
}

// The value below which a share q of the values lie (nearest rank); NaN for none.
double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// The engine's words file: each word's start in seconds (the other columns are not needed).
std::vector<double> wordStarts(const QString& path)
{
    std::vector<double> starts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return starts;
    file.readLine(); // the header
    while (!file.atEnd()) {
        const QList<QByteArray> cols = file.readLine().split('\t');
        if (cols.size() >= 4)
            starts.push_back(cols[0].toDouble() / 1000.0);
    }
    return starts;
}

// The start of each known sentence's first word as the engine timed it: the word start
// nearest to the sentence's start, matched as cue starts are.
struct WordTiming
{
    int sentences = 0;
    std::vector<double> absErrors; // seconds
};

void evaluateWords(const Media& media, const std::vector<double>& starts, WordTiming& t)
{
    for (qsizetype s = 0; s < media.sentences.size(); ++s) {
        const double start = media.sentences[s].start;
        const double previousEnd = s > 0 ? media.sentences[s - 1].end : 0.0;
        double best = MatchWindow;
        bool found = false;
        for (const double w : starts) {
            if (s > 0 && w < previousEnd)
                continue;
            if (std::abs(w - start) <= best) {
                best = std::abs(w - start);
                found = true;
            }
        }
        ++t.sentences;
        if (found)
            t.absErrors.push_back(best);
    }
}

struct BatchRun
{
    int exitCode = -1;
    double seconds = 0;
    QString errorOutput;
    QStringList written; // the subtitle files, from the program's standard output
};

BatchRun runBatch(const QString& app, const QString& engine, const QString& configDir,
                  const QString& outputDir, const QStringList& extra, const QStringList& files)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--batch"),
                     QStringLiteral("--engine"),
                     engine,
                     QStringLiteral("--format"),
                     QStringLiteral("SRT"),
                     QStringLiteral("--output-dir"),
                     outputDir,
                     QStringLiteral("--keep-going")};
    args << extra << QStringLiteral("--") << files;
    BatchRun r;
    QElapsedTimer timer;
    timer.start();
    p.start(app, args);
    const bool finished = p.waitForFinished(30 * 60 * 1000);
    r.seconds = timer.elapsed() / 1000.0;
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.errorOutput = QString::fromLocal8Bit(p.readAllStandardError());
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            r.written << line.trimmed();
    return r;
}

QString percent(double share)
{
    return QString::asprintf("%.1f%%", 100.0 * share);
}

void printRow(const QString& label, const QStringList& cells)
{
    std::printf("%-44s", qPrintable(label));
    for (const QString& cell : cells)
        std::printf("%13s", qPrintable(cell));
    std::printf("\n");
}

struct Variant
{
    QStringList args;
    bool withoutWords = false; // the engine's words file withheld from the program
    Figures figures[PartCount][SourceCount];
    double batchSeconds[PartCount] = {};
    QStringList problems;
};

void printTable(const Variant& v)
{
    std::printf("\nProgram arguments added: %s%s\n",
                v.args.isEmpty() ? "(none)" : qPrintable(v.args.join(u' ')),
                v.withoutWords ? "; the engine's words withheld" : "");
    printRow(QString(),
             {QStringLiteral("tuning"), QString(), QStringLiteral("held-out"), QString()});
    printRow(QString(), {QStringLiteral("synthetic"), QStringLiteral("LibriVox"),
                         QStringLiteral("synthetic"), QStringLiteral("LibriVox")});
    const auto row = [&](const QString& label, auto cell) {
        QStringList cells;
        for (int part = 0; part < PartCount; ++part)
            for (int source = 0; source < SourceCount; ++source)
                cells << cell(v.figures[part][source], source);
        printRow(label, cells);
    };
    const auto synthOnly = [](auto cell) {
        return [cell](const Figures& f, int source) {
            return source == Synthetic ? cell(f) : QStringLiteral("-");
        };
    };
    row(QStringLiteral("media files (without subtitles)"), [](const Figures& f, int) {
        return f.missingFiles ? QStringLiteral("%1 (%2)").arg(f.files).arg(f.missingFiles)
                              : QString::number(f.files);
    });
    row(QStringLiteral("audio, s"),
        [](const Figures& f, int) { return QString::number(f.audioSeconds, 'f', 1); });
    row(QStringLiteral("cues"),
        [](const Figures& f, int) { return QString::number(f.rules.cues); });
    std::printf("share of cues that meet a rule\n");
    for (subtitlecheck::Rule rule : subtitlecheck::AllRules) {
        const subtitlecheck::RuleCount limits = subtitlecheck::check({})[rule];
        row(QStringLiteral("  ") + limits.description, [rule](const Figures& f, int) {
            return f.rules.cues ? percent(f.rules[rule].share()) : QStringLiteral("-");
        });
    }
    std::printf("cue starts against the known sentence starts\n");
    row(QStringLiteral("  sentences"),
        synthOnly([](const Figures& f) { return QString::number(f.sentences); }));
    row(QStringLiteral("  missed (no cue start in the pause before)"),
        synthOnly([](const Figures& f) { return QString::number(f.sentences - f.matched); }));
    const auto ms = [](double seconds) { return QString::asprintf("%+.0f", seconds * 1000); };
    row(QStringLiteral("  mean absolute error, ms"), synthOnly([](const Figures& f) {
            return f.matched ? QString::asprintf("%.0f", 1000 * f.absErrorSum / f.matched)
                             : QStringLiteral("-");
        }));
    row(QStringLiteral("  median absolute error, ms"), synthOnly([](const Figures& f) {
            return f.matched ? QString::asprintf("%.0f", 1000 * quantile(f.absErrors, 0.5))
                             : QStringLiteral("-");
        }));
    row(QStringLiteral("  95th percentile absolute error, ms"), synthOnly([](const Figures& f) {
            return f.matched ? QString::asprintf("%.0f", 1000 * quantile(f.absErrors, 0.95))
                             : QStringLiteral("-");
        }));
    row(QStringLiteral("  mean signed error, ms (- early)"), synthOnly([ms](const Figures& f) {
            return f.matched ? ms(f.signedErrorSum / f.matched) : QStringLiteral("-");
        }));
    row(QStringLiteral("  worst early start, ms"),
        synthOnly([ms](const Figures& f) { return ms(f.worstEarly); }));
    row(QStringLiteral("  cue starts more than 100 ms early"),
        synthOnly([](const Figures& f) { return QString::number(f.earlyOver100ms); }));
    row(QStringLiteral("  sentence starts in lower case"),
        synthOnly([](const Figures& f) { return QString::number(f.sentenceStartsLowerCase); }));
    std::printf("cues starting mid-sentence (>= 0.5 s into it)\n");
    row(QStringLiteral("  mid-sentence cues"),
        synthOnly([](const Figures& f) { return QString::number(f.midCues); }));
    row(QStringLiteral("  with a capital, share of those"), synthOnly([](const Figures& f) {
            return f.midCues ? percent(static_cast<double>(f.midCapitals) / f.midCues)
                             : QStringLiteral("-");
        }));
    row(QStringLiteral("  with a capital, share of all cues"), synthOnly([](const Figures& f) {
            return f.rules.cues ? percent(static_cast<double>(f.midCapitals) / f.rules.cues)
                                : QStringLiteral("-");
        }));
    row(QStringLiteral("word error rate"), [](const Figures& f, int) {
        return f.werWords ? percent(static_cast<double>(f.werErrors) / f.werWords)
                          : QStringLiteral("-");
    });
    printRow(QStringLiteral("batch run time, s (both sources)"),
             {QString::number(v.batchSeconds[Tuning], 'f', 1), QString(),
              QString::number(v.batchSeconds[HeldOut], 'f', 1), QString()});
    for (const QString& problem : v.problems)
        std::printf("! %s\n", qPrintable(problem));
}

int usage(FILE* to)
{
    std::fprintf(to,
                 "usage: bench_subtitles [--keep] [--app PATH] [--engine PATH] [--without-words]\n"
                 "                       [--variant \"ARGS\"]... [PROGRAM ARGS...]\n"
                 "Runs the headless program on synthesised and LibriVox speech and reports how\n"
                 "readable its subtitles are, for a tuning part and a held-out part.\n"
                 "  --keep            keep the temporary folder (fixtures, known timings, "
                 "subtitles)\n"
                 "  --app PATH        the program (default: the one built with the bench)\n"
                 "  --engine PATH     the speech engine (default: the one built with it)\n"
                 "  --variant ARGS    one more set of runs with these program arguments; "
                 "without\n"
                 "                    it, one set with none\n"
                 "  --without-words   one more set of runs like the first, the engine's words\n"
                 "                    file withheld from the program (as with an engine that\n"
                 "                    writes none)\n"
                 "Other arguments go to the program in every run.\n");
    return to == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QString app = QStringLiteral(KSG_APP);
    QString engine = QStringLiteral(KSG_ENGINE);
    bool keep = false;
    bool withoutWords = false;
    QList<QStringList> variantArgs;
    QStringList common;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == u"--help" || arg == u"-h")
            return usage(stdout);
        if (arg == u"--keep")
            keep = true;
        else if (arg == u"--without-words")
            withoutWords = true;
        else if (arg == u"--app" && hasValue)
            app = QString::fromLocal8Bit(argv[++i]);
        else if (arg == u"--engine" && hasValue)
            engine = QString::fromLocal8Bit(argv[++i]);
        else if (arg == u"--variant" && hasValue)
            variantArgs << QString::fromLocal8Bit(argv[++i]).split(u' ', Qt::SkipEmptyParts);
        else if (arg == u"--app" || arg == u"--engine" || arg == u"--variant")
            return usage(stderr);
        else
            common << arg;
    }
    if (variantArgs.isEmpty())
        variantArgs << QStringList();
    QList<bool> variantWithoutWords(variantArgs.size(), false);
    if (withoutWords) {
        variantArgs << variantArgs.first();
        variantWithoutWords << true;
    }

    Tools tools{QStandardPaths::findExecutable(QStringLiteral("espeak-ng")),
                QStandardPaths::findExecutable(QStringLiteral("flite")),
                QStandardPaths::findExecutable(QStringLiteral("ffmpeg"))};
    if (tools.espeak.isEmpty() || tools.flite.isEmpty() || tools.ffmpeg.isEmpty()) {
        std::fprintf(stderr, "bench_subtitles: needs espeak-ng, flite and ffmpeg "
                             "(apt-get install espeak-ng flite ffmpeg)\n");
        return 1;
    }
    QElapsedTimer total;
    total.start();
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/ksg-bench-subtitles-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "bench_subtitles: no temporary folder\n");
        return 1;
    }
    temp.setAutoRemove(!keep);
    const QDir root(temp.path());
    root.mkpath(QStringLiteral("speech"));
    root.mkpath(QStringLiteral("program"));
    root.mkpath(QStringLiteral("config"));

    // A copy of the program reads its settings beside itself, where there are none.
    const QString appCopy = root.filePath(QStringLiteral("program/") + QFileInfo(app).fileName());
    if (!QFile::copy(app, appCopy)) {
        std::fprintf(stderr, "bench_subtitles: cannot copy %s\n", qPrintable(app));
        return 1;
    }

    std::fprintf(stderr, "Synthesising the speech...\n");
    QList<Media> media;
    int counter = 0;
    for (const Paragraph& paragraph : paragraphs()) {
        Media m;
        if (const QString error = buildParagraph(
                tools, paragraph, root.filePath(QStringLiteral("speech")), counter, m);
            !error.isEmpty()) {
            std::fprintf(stderr, "bench_subtitles: %s\n", qPrintable(error));
            return 1;
        }
        media << m;
    }
    if (const QString error = buildLibriVox(media); !error.isEmpty()) {
        std::fprintf(stderr, "bench_subtitles: %s\n", qPrintable(error));
        return 1;
    }
    const double fixtureSeconds = total.elapsed() / 1000.0;

    // The engine without its words: a script that runs it and then removes the words file
    // from the output folder before the program reads the result.
    const QString wordlessEngine = root.filePath(QStringLiteral("program/engine-without-words"));
    if (withoutWords) {
        QFile script(wordlessEngine);
        if (!script.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_subtitles: cannot write %s\n", qPrintable(wordlessEngine));
            return 1;
        }
        script.write("#!/bin/sh\n"
                     "out=.\n"
                     "prev=\n"
                     "for a in \"$@\"; do\n"
                     "  [ \"$prev\" = --output_dir ] && out=$a\n"
                     "  prev=$a\n"
                     "done\n"
                     "\"$KSG_BENCH_ENGINE\" \"$@\"\n"
                     "rc=$?\n"
                     "rm -f \"$out\"/*.words.tsv\n"
                     "exit $rc\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("KSG_BENCH_ENGINE", engine.toLocal8Bit());
    }

    // The engine's own word timing, straight from its words file.
    std::fprintf(stderr, "Running the engine on the synthesised files for its word times...\n");
    WordTiming wordTiming[PartCount];
    for (const Media& m : std::as_const(media)) {
        if (m.source != Synthetic)
            continue;
        const QString out = root.filePath(QStringLiteral("words"));
        root.mkpath(out);
        const QString error =
            run(engine, {m.path, QStringLiteral("--language"), QStringLiteral("English"),
                         QStringLiteral("--output_dir"), out});
        if (!error.isEmpty()) {
            std::fprintf(stderr, "bench_subtitles: %s\n", qPrintable(error));
            return 1;
        }
        evaluateWords(m,
                      wordStarts(out + u'/' + QFileInfo(m.path).completeBaseName() +
                                 QStringLiteral(".words.tsv")),
                      wordTiming[m.part]);
    }

    QList<Variant> variants;
    for (int v = 0; v < variantArgs.size(); ++v) {
        Variant variant;
        variant.args = common + variantArgs[v];
        variant.withoutWords = variantWithoutWords[v];
        for (int part = 0; part < PartCount; ++part) {
            QStringList files;
            for (const Media& m : std::as_const(media))
                if (m.part == part)
                    files << m.path;
            const QString outputDir =
                root.filePath(QStringLiteral("subtitles-%1/%2").arg(v + 1).arg(partName(part)));
            root.mkpath(outputDir);
            std::fprintf(stderr, "Running the program on the %s part (%lld files)%s%s...\n",
                         partName(part), static_cast<long long>(files.size()),
                         variant.args.isEmpty() ? "" : " with ",
                         qPrintable(variant.args.join(u' ')));
            const BatchRun run =
                runBatch(appCopy, variant.withoutWords ? wordlessEngine : engine,
                         root.filePath(QStringLiteral("config")), outputDir, variant.args, files);
            variant.batchSeconds[part] = run.seconds;
            if (run.exitCode != 0)
                variant.problems << QStringLiteral("%1 part: the program exited with %2: %3")
                                        .arg(partName(part))
                                        .arg(run.exitCode)
                                        .arg(run.errorOutput.trimmed());
            for (const Media& m : std::as_const(media)) {
                if (m.part != part)
                    continue;
                Figures& f = variant.figures[part][m.source];
                ++f.files;
                f.audioSeconds += m.seconds;
                const QString base = QFileInfo(m.path).completeBaseName();
                const auto written =
                    std::find_if(run.written.begin(), run.written.end(), [&](const QString& path) {
                        return QFileInfo(path).completeBaseName() == base;
                    });
                if (written == run.written.end()) {
                    ++f.missingFiles;
                    continue;
                }
                const subtitlecheck::Parsed parsed = subtitlecheck::readSubtitleFile(*written);
                if (!parsed.ok()) {
                    ++f.missingFiles;
                    variant.problems << *written + QStringLiteral(": ") + parsed.error;
                    continue;
                }
                evaluate(m, parsed.cues, f);
            }
        }
        variants << variant;
    }

    std::printf("Readability of the program's subtitles (SubRip) on synthesised speech with "
                "known sentence timings and on LibriVox recordings.\n"
                "Tuning part:   espeak-ng en-us, en+f3; flite slt, kal; LibriVox 0870, 0890\n"
                "Held-out part: espeak-ng en-gb, en-us+m3; flite rms, awb; LibriVox 0880, "
                "0920, 0930\n"
                "A cue starts mid-sentence when its start lies inside a sentence's speech, "
                ">= %.2g s after its start\nand > %.2g s before its end, and it is not the cue "
                "nearest to that sentence's start.\n",
                MidAfterStart, MidBeforeEnd);
    std::printf(
        "\nThe engine's word starts against the known sentence starts (synthesised speech)\n");
    printRow(QString(), {QStringLiteral("tuning"), QStringLiteral("held-out")});
    const auto wordRow = [&](const QString& label, auto cell) {
        printRow(label, {cell(wordTiming[Tuning]), cell(wordTiming[HeldOut])});
    };
    wordRow(QStringLiteral("  sentences"),
            [](const WordTiming& t) { return QString::number(t.sentences); });
    wordRow(QStringLiteral("  missed (no word start in the window)"), [](const WordTiming& t) {
        return QString::number(t.sentences - static_cast<int>(t.absErrors.size()));
    });
    wordRow(QStringLiteral("  median absolute error, ms"), [](const WordTiming& t) {
        return QString::asprintf("%.0f", 1000 * quantile(t.absErrors, 0.5));
    });
    wordRow(QStringLiteral("  95th percentile absolute error, ms"), [](const WordTiming& t) {
        return QString::asprintf("%.0f", 1000 * quantile(t.absErrors, 0.95));
    });
    for (const Variant& v : std::as_const(variants))
        printTable(v);
    std::printf("\nFixtures made in %.1f s; total %.1f s.%s\n", fixtureSeconds,
                total.elapsed() / 1000.0,
                keep ? qPrintable(QStringLiteral(" Kept in ") + temp.path()) : "");
    return 0;
}
