#include "transcriber.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// State shared by the reading thread and the recognizer threads.
struct Pool
{
    std::mutex mutex;
    std::condition_variable workReady;    // a chunk was queued, or input ended
    std::condition_variable workDone;     // a chunk was finished, or a worker failed
    std::deque<size_t> queue;             // indexes into chunks, oldest first
    std::vector<AudioChunk> chunks;       // samples are released once recognized
    std::vector<std::vector<Word>> words; // per chunk
    std::vector<bool> finished;
    size_t unfinished = 0;
    bool inputEnded = false;
    bool stopping = false;
    std::string error;

    size_t firstUnfinished = 0;

    // The first sample not yet recognized, as far as queued chunks tell.
    int64_t firstPendingSample()
    {
        while (firstUnfinished < chunks.size() && finished[firstUnfinished])
            ++firstUnfinished;
        return firstUnfinished < chunks.size() ? chunks[firstUnfinished].startSample : INT64_MAX;
    }
};

void worker(Pool& pool, const ModelPaths& model)
{
    Recognizer recognizer(model);
    if (!recognizer.ok()) {
        std::lock_guard lock(pool.mutex);
        pool.error = "cannot load the speech model (" + model.acoustic + ")";
        pool.stopping = true;
        pool.workDone.notify_all();
        pool.workReady.notify_all();
        return;
    }
    for (;;) {
        size_t index = 0;
        int64_t start = 0;
        std::vector<int16_t> samples;
        {
            std::unique_lock lock(pool.mutex);
            pool.workReady.wait(
                lock, [&] { return pool.stopping || !pool.queue.empty() || pool.inputEnded; });
            if (pool.stopping || pool.queue.empty())
                return;
            index = pool.queue.front();
            pool.queue.pop_front();
            // The chunk list may grow meanwhile, so the samples are taken out of it.
            start = pool.chunks[index].startSample;
            samples.swap(pool.chunks[index].samples);
        }
        std::vector<Word> words = recognizer.recognize(samples.data(), samples.size(), start);
        {
            std::lock_guard lock(pool.mutex);
            pool.words[index] = std::move(words);
            pool.finished[index] = true;
            --pool.unfinished;
        }
        pool.workDone.notify_all();
    }
}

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

    const int threads = std::max(1, options.threads);
    // A few chunks wait per thread at most, so a long file is never held whole.
    const size_t maxQueued = static_cast<size_t>(threads) * 2;
    Pool pool;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(worker, std::ref(pool), std::cref(model));

    ProgressReporter progress(options.onProgress);
    auto fraction = [&](int64_t pendingChunkStart) {
        // How far recognition has come: up to the first audio still waiting for a decoder.
        const double read = audio.progress();
        const int64_t delivered = audio.samplesDelivered();
        if (delivered <= 0 || read <= 0)
            return 0.0;
        const double total =
            audio.duration() > 0 ? audio.duration() * AudioDecoder::kSampleRate : delivered / read;
        const int64_t pending = std::min(pendingChunkStart, splitter.pendingStart());
        return std::min(read, pending / total);
    };
    progress.update(0);

    std::vector<int16_t> block;
    std::vector<AudioChunk> ready;
    bool failed = false;
    for (bool more = true; more;) {
        more = audio.read(block);
        ready.clear();
        if (more)
            splitter.push(block.data(), block.size(), ready);
        else
            splitter.finish(ready);

        std::unique_lock lock(pool.mutex);
        for (AudioChunk& chunk : ready) {
            pool.chunks.push_back(std::move(chunk));
            pool.words.emplace_back();
            pool.finished.push_back(false);
            ++pool.unfinished;
            pool.queue.push_back(pool.chunks.size() - 1);
            pool.workReady.notify_one();
        }
        if (!more)
            pool.inputEnded = true;
        // Wait while the decoders are behind; report progress meanwhile.
        for (;;) {
            progress.update(fraction(pool.firstPendingSample()));
            if (pool.stopping) {
                failed = true;
                break;
            }
            const bool waitForDecoders =
                more ? pool.queue.size() >= maxQueued : pool.unfinished > 0;
            if (!waitForDecoders)
                break;
            pool.workDone.wait_for(lock, std::chrono::milliseconds(200));
        }
        if (failed)
            break;
    }
    {
        std::lock_guard lock(pool.mutex);
        pool.inputEnded = true;
        pool.stopping = true;
    }
    pool.workReady.notify_all();
    for (std::thread& t : workers)
        t.join();
    if (failed) {
        result.error = pool.error;
        return result;
    }

    std::vector<Word> words;
    for (auto& chunkWords : pool.words)
        words.insert(words.end(), chunkWords.begin(), chunkWords.end());
    result.audioSeconds = static_cast<double>(audio.samplesDelivered()) / AudioDecoder::kSampleRate;
    double mediaEnd = result.audioSeconds;
    if (audio.duration() > 0)
        mediaEnd = std::min(mediaEnd, audio.duration());
    result.segments = buildSegments(words, mediaEnd);
    result.ok = true;
    return result;
}

} // namespace engine
