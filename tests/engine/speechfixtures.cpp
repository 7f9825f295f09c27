/*
 * Builds spoken-English test media with external tools. espeak-ng speaks a fixed set of sentences
 * to WAV, ffmpeg converts the audio or packs it into audio and video containers, and ffprobe reads
 * durations back. cached() makes each named fixture once in a shared folder and reuses it
 * afterwards. The makers report failure as a message and return an empty string on success.
 * words() and recovered() score a transcript as the share of reference words found in order.
 */
#include "speechfixtures.h"

#include "support/wavfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace speechfixtures {

namespace {

const QStringList kEnglishSentences{
    QStringLiteral("The weather is nice today and we are going to the park."),
    QStringLiteral("I would like a cup of coffee with milk please."),
    QStringLiteral("She opened the door and walked into the kitchen."),
    QStringLiteral("My brother lives in a small house near the river."),
};

} // namespace

QString sentences(int count)
{
    // A negative count takes all four sentences, and a count above four also takes all.
    // sentences(2) gives the first two joined by a space, and 0 gives an empty string.
    return (count < 0 ? kEnglishSentences : kEnglishSentences.mid(0, count)).join(u' ');
}

QString cached(const QString& name, const std::function<QString(const QString&)>& make,
               QString* error)
{
    const QString dir = QStringLiteral(KSG_FIXTURE_CACHE);
    const QString path = dir + u'/' + name;
    error->clear();
    // An existing file is taken as finished; the rename below only ever puts a complete file in
    // place.
    if (QFileInfo::exists(path))
        return path;
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot make the fixture folder ") + dir;
        return {};
    }
    // Made under a name of its own and renamed into place: a test that asks meanwhile makes
    // its own copy, and whichever comes second finds the first's.
    QTemporaryDir scratch(dir + QStringLiteral("/making-XXXXXX"));
    // The scratch folder is removed when this function returns, together with whatever is still in
    // it.
    const QString made = scratch.filePath(QFileInfo(name).fileName());
    *error = make(made);
    if (!error->isEmpty())
        return {};
    // A failed rename is accepted when the path now exists, because another test has put its copy
    // there first.
    if (!QFile::rename(made, path) && !QFileInfo::exists(path)) {
        *error = QStringLiteral("cannot move the fixture to ") + path;
        return {};
    }
    return path;
}

QString run(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    // Merged so that the failure message carries both output streams.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A timeout, a crash or a non-zero exit counts as failure. The message is the command line
    // followed by the program's output.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0)
        return program + u' ' + args.join(u' ') + u'\n' + QString::fromLocal8Bit(p.readAll());
    return {};
}

QString speak(const QString& wavPath, int count)
{
    const QStringList spoken = count < 0 ? kEnglishSentences : kEnglishSentences.mid(0, count);
    // The first sentence, a 1200 ms pause, then the rest. -m makes espeak-ng read the text as SSML
    // markup.
    const QString ssml = QStringLiteral("<speak>") + spoken.first() +
                         QStringLiteral(" <break time=\"1200ms\"/> ") + spoken.mid(1).join(u' ') +
                         QStringLiteral("</speak>");
    // The Klatt variant of the American voice is the one the English model hears best.
    return run(QStringLiteral(KSG_ESPEAK),
               {QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("en-us+klatt"),
                QStringLiteral("-w"), wavPath, ssml});
}

QString speakApart(const QString& wavPath, int gapMs, int floor, QList<double>* starts)
{
    constexpr int rate = 16000;
    // 160 samples, which is 10 ms at 16 kHz. The audio begins with half a second of silence.
    constexpr int frame = rate / 100;
    std::vector<qint16> audio(rate / 2, 0);
    starts->clear();
    for (const QString& sentence : kEnglishSentences) {
        const QString one = wavPath + QStringLiteral(".one.wav");
        const QString raw = wavPath + QStringLiteral(".one.raw");
        // Each sentence is spoken alone, and ffmpeg turns it into raw 16-bit mono at 16 kHz so the
        // samples can be read straight into memory.
        QString error =
            run(QStringLiteral(KSG_ESPEAK), {QStringLiteral("-v"), QStringLiteral("en-us+klatt"),
                                             QStringLiteral("-w"), one, sentence});
        if (error.isEmpty())
            error = run(QStringLiteral(KSG_FFMPEG_BIN),
                        {"-v", "error", "-y", "-i", one, "-f", "s16le", "-ac", "1", "-ar",
                         QString::number(rate), raw});
        if (!error.isEmpty())
            return error;
        QFile f(raw);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + raw;
        const QByteArray bytes = f.readAll();
        std::vector<qint16> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        // The speech: from the first to the last 10 ms frame whose peak passes 1% of full
        // scale.
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype at = 0; at + frame <= qsizetype(samples.size()); at += frame) {
            int peak = 0;
            for (qsizetype i = at; i < at + frame; ++i)
                peak = std::max(peak, std::abs(int(samples[i])));
            // 327 is about 1% of 32767.
            if (peak > 327) {
                first = first < 0 ? at : first;
                last = at + frame;
            }
        }
        if (first < 0)
            return QStringLiteral("espeak-ng said nothing for ") + sentence;
        // The gap goes only between sentences. Each start is recorded in seconds, so the first
        // sentence starts at 0.5 s (sample 8000).
        if (!starts->isEmpty())
            audio.insert(audio.end(), qsizetype(gapMs) * rate / 1000, 0);
        *starts << double(audio.size()) / rate;
        audio.insert(audio.end(), samples.begin() + first, samples.begin() + last);
    }
    // One second of silence at the end.
    audio.insert(audio.end(), rate, 0);
    quint32 state = 12345;
    for (qint16& s : audio) {
        state = state * 1664525u + 1013904223u;
        // A fixed-seed linear congruential generator, so every run makes the same file. Its upper
        // 16 bits give noise spread over -floor..floor, and the sum is clamped to the 16-bit
        // range.
        const int noise = floor > 0 ? int((state >> 16) % (2 * floor + 1)) - floor : 0;
        s = qint16(std::clamp(s + noise, -32768, 32767));
    }

    return writeMonoWav(wavPath, audio, rate) ? QString()
                                              : QStringLiteral("cannot write ") + wavPath;
}

QString pack(const QString& wavPath, const QString& outPath)
{
    const QString type = QFileInfo(outPath).suffix();
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    // Video types get a 160x120 test pattern at 10 frames a second as the first input. The -map
    // options take its video and the WAV's audio, and -shortest ends the output with the shorter
    // of the two.
    const bool video = type == u"mp4" || type == u"mkv" || type == u"webm" || type == u"avi";
    if (video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=160x120:rate=10");
    args << QStringLiteral("-i") << wavPath;
    if (video)
        args << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map")
             << QStringLiteral("1:a") << QStringLiteral("-shortest");

    if (type == u"wav") // stereo at 44.1 kHz, so that the engine must mix down and resample
        args << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-ar")
             << QStringLiteral("44100") << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
    else if (type == u"mp3")
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
    else if (type == u"m4a")
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    else if (type == u"mp4")
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-c:a") << QStringLiteral("aac");
    else if (type == u"mkv")
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-c:a")
             << QStringLiteral("libvorbis");
    else if (type == u"webm")
        args << QStringLiteral("-c:v") << QStringLiteral("libvpx") << QStringLiteral("-deadline")
             << QStringLiteral("realtime") << QStringLiteral("-c:a") << QStringLiteral("libopus");
    else if (type == u"avi")
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-c:a")
             << QStringLiteral("libmp3lame");
    // For any other suffix, ffmpeg picks the codecs from the output's extension.
    args << outPath;
    return run(QStringLiteral(KSG_FFMPEG_BIN), args);
}

double duration(const QString& mediaPath)
{
    QProcess p;
    p.start(QStringLiteral(KSG_FFPROBE),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format=duration"), QStringLiteral("-of"),
             QStringLiteral("default=noprint_wrappers=1:nokey=1"), mediaPath});
    // Returns -1 on timeout or on output that is not a number; the exit code is not checked.
    if (!p.waitForFinished(30000))
        return -1;
    bool ok = false;
    const double d = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? d : -1;
}

QStringList words(const QString& text)
{
    // Lower-case letters and apostrophes only, so "Don't" becomes "don't" and digits or
    // punctuation split words.
    static const QRegularExpression word(QStringLiteral("[a-z']+"));
    QStringList out;
    for (const auto& m : word.globalMatch(text.toLower()))
        out << m.captured();
    return out;
}

double recovered(const QStringList& reference, const QStringList& hypothesis)
{
    if (reference.isEmpty())
        return 0;
    // Longest common subsequence of the two word lists.
    std::vector<int> row(hypothesis.size() + 1, 0);
    for (const QString& r : reference) {
        int diagonal = 0;
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int above = row[j];
            row[j] = r == hypothesis[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return static_cast<double>(row.back()) / reference.size();
}

} // namespace speechfixtures
