#include "transcriber.h"

#include "audioformat.h"
#include "decoderpool.h"
#include "speechsplitter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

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
    DecoderPool pool(model, options.threads);

    ProgressReporter progress(options.onProgress);
    auto fraction = [&] {
        // How far recognition has come: up to the first audio still waiting for a decoder.
        const double read = audio.progress();
        const int64_t delivered = audio.samplesDelivered();
        if (delivered <= 0 || read <= 0)
            return 0.0;
        const double total =
            audio.duration() > 0 ? audio.duration() * kSampleRate : delivered / read;
        const int64_t pending = std::min(pool.firstPendingSample(), splitter.pendingStart());
        return std::min(read, pending / total);
    };
    const auto report = [&] { progress.update(fraction()); };
    progress.update(0);

    std::vector<int16_t> block;
    std::vector<AudioChunk> chunks;
    for (bool more = true; more && !pool.failed();) {
        more = audio.read(block);
        chunks.clear();
        if (more)
            splitter.push(block.data(), block.size(), chunks);
        else
            splitter.finish(chunks);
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
    result.segments = buildSegments(recognized.words, mediaEnd);
    result.ok = true;
    return result;
}

} // namespace engine
