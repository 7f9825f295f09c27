#include "transcriber.h"

#include "audioformat.h"
#include "decoderpool.h"
#include "noisefloor.h"
#include "speechsplitter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// The share of the progress figure given to reading the media; the rest is recognition.
constexpr double kReadingShare = 0.1;

// Turns the position of the work into " N%" calls: every whole percent, and a repeat of
// the last one when a second passes without a new figure.
class ProgressReporter
{
public:
    explicit ProgressReporter(const std::function<void(int)>& callback) : m_callback(callback) {}

    void update(double fraction)
    {
        if (!m_callback)
            return;
        const int percent = std::clamp(static_cast<int>(fraction * 100.0), 0, 99);
        const auto now = Clock::now();
        if (m_last < 0 || percent > m_last) {
            for (int p = m_last + 1; p <= percent; ++p)
                m_callback(p);
            m_last = percent;
            m_lastTime = now;
        } else if (now - m_lastTime >= std::chrono::milliseconds(900)) {
            m_callback(m_last);
            m_lastTime = now;
        }
    }

private:
    const std::function<void(int)>& m_callback;
    int m_last = -1;
    Clock::time_point m_lastTime;
};

} // namespace

Transcript transcribe(AudioDecoder& audio, const ModelPaths& model,
                      const TranscribeOptions& options)
{
    Transcript result;
    SpeechSplitter splitter;
    if (!splitter.ok()) {
        result.error = "cannot set up voice-activity detection";
        return result;
    }
    DecoderPool pool(model, options.threads, options.judgeLanguage);

    ProgressReporter progress(options.onProgress);
    int64_t chunked = 0; // samples of the chunks the splitter has given out
    auto fraction = [&] {
        const double read = audio.progress();
        const int64_t delivered = audio.samplesDelivered();
        if (delivered <= 0 || read <= 0)
            return 0.0;
        const double total =
            audio.duration() > 0 ? audio.duration() * kSampleRate : delivered / read;
        // Audio the splitter has passed over between chunks needs no recognizing; within
        // the chunks, the pool counts what its decoders have done. Reading weighs a little
        // too, so that the figure moves while the first decoder loads.
        const int64_t done = splitter.pendingStart() - chunked + pool.samplesRecognized();
        return kReadingShare * read + (1 - kReadingShare) * std::min(1.0, done / total);
    };
    const auto report = [&] { progress.update(fraction()); };
    progress.update(0);

    NoiseFloor noiseFloor;
    std::vector<int16_t> block;
    std::vector<AudioChunk> chunks;
    for (bool more = true; more && !pool.failed();) {
        more = audio.read(block);
        chunks.clear();
        if (more) {
            noiseFloor.apply(block.data(), block.size());
            splitter.push(block.data(), block.size(), chunks);
        } else {
            splitter.finish(chunks);
        }
        for (const AudioChunk& chunk : chunks)
            chunked += static_cast<int64_t>(chunk.samples.size());
        for (AudioChunk& chunk : chunks)
            pool.submit(std::move(chunk), report);
        report();
    }
    const DecoderPool::Result recognized = pool.finish(report);
    if (!recognized.ok) {
        result.error = recognized.error;
        return result;
    }

    result.audioSeconds = static_cast<double>(audio.samplesDelivered()) / kSampleRate;
    double mediaEnd = result.audioSeconds;
    if (audio.duration() > 0)
        mediaEnd = std::min(mediaEnd, audio.duration());
    result.segments = buildSegments(recognized.words, mediaEnd, {}, options.casing);
    result.language = recognized.language;
    result.words = recognized.words;
    result.ok = true;
    return result;
}

} // namespace engine
