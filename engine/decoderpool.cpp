#include "decoderpool.h"

#include "audioformat.h"
#include "recognizer.h"

#include <algorithm>

namespace engine {

namespace {

// Audio waiting for a decoder that makes loading one more worth it: a decoder takes about
// as long to load as to recognize 1.5 s of speech (0.5 s against 0.35 s a second of audio,
// measured on the English model), so below this the loaded decoders would be done with much
// of it before the new one could start, and a five-second file never pays for two.
constexpr int64_t kWaitingForAnotherDecoder = 6 * kSampleRate;

// Samples a decoder recognizes a second before it has timed one of its own chunks.
constexpr double kAssumedSamplesPerSecond = 2.5 * kSampleRate;

} // namespace

DecoderPool::DecoderPool(const ModelPaths& model, int threads, bool judgeLanguage)
    : m_model(model), m_judgeLanguage(judgeLanguage),
      m_maxThreads(static_cast<size_t>(std::max(1, threads))), m_maxQueued(m_maxThreads * 2),
      m_running(m_maxThreads)
{
    m_threads.reserve(m_maxThreads);
    m_threads.emplace_back(&DecoderPool::decode, this, 0);
}

DecoderPool::~DecoderPool()
{
    stop();
}

void DecoderPool::decode(size_t slot)
{
    Recognizer recognizer(m_model, m_judgeLanguage);
    if (!recognizer.ok()) {
        std::lock_guard lock(m_mutex);
        m_error = "cannot load the speech model (" + m_model.acoustic + ")";
        m_failed = true;
        m_stopping = true;
        m_workDone.notify_all();
        m_workReady.notify_all();
        return;
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_workReady.wait(lock, [&] { return m_stopping || !m_queue.empty() || m_inputEnded; });
            --m_idle;
            if (m_stopping || m_queue.empty())
                return;
            // The longest chunk first (the earliest of equals), so that no decoder is left
            // with a long one while the others have nothing to do.
            const auto longest =
                std::max_element(m_queue.begin(), m_queue.end(), [](const Job& a, const Job& b) {
                    return a.chunk.samples.size() < b.chunk.samples.size();
                });
            job = std::move(*longest);
            m_queue.erase(longest);
            const auto samples = static_cast<int64_t>(job.chunk.samples.size());
            m_queuedSamples -= samples;
            m_running[slot] = Running{samples, Clock::now()};
        }
        const AudioChunk& chunk = job.chunk;
        LanguageEvidence evidence;
        const bool judged =
            m_judgeLanguage && chunk.startSample < kJudgedMediaSeconds * kSampleRate;
        std::vector<Word> words =
            recognizer.recognize(chunk.samples.data(), chunk.samples.size(), chunk.startSample,
                                 judged ? &evidence : nullptr);
        {
            std::lock_guard lock(m_mutex);
            m_words[job.index] = std::move(words);
            m_evidence[job.index] = evidence;
            --m_unfinished;
            m_recognizedSamples += m_running[slot]->samples;
            m_recognizingSeconds +=
                std::chrono::duration<double>(Clock::now() - m_running[slot]->since).count();
            m_running[slot].reset();
        }
        m_workDone.notify_all();
    }
}

void DecoderPool::startDecoderIfNeeded()
{
    if (m_failed || m_stopping || m_threads.size() >= m_maxThreads || m_queue.size() <= m_idle)
        return;
    // The reader is about to wait for the decoders, or so much waits that one more decoder
    // finishes sooner despite its loading time.
    if (m_queue.size() >= m_maxQueued || m_queuedSamples >= kWaitingForAnotherDecoder)
        m_threads.emplace_back(&DecoderPool::decode, this, m_threads.size());
}

template <typename Done>
void DecoderPool::waitUntil(std::unique_lock<std::mutex>& lock, Done done,
                            const WaitCallback& whileWaiting)
{
    while (!m_failed && !done()) {
        // Waking without news keeps the caller's progress reports coming.
        m_workDone.wait_for(lock, std::chrono::milliseconds(200));
        if (whileWaiting) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
}

void DecoderPool::submit(AudioChunk chunk, const WaitCallback& whileWaiting)
{
    std::unique_lock lock(m_mutex);
    if (m_failed)
        return;
    m_words.emplace_back();
    m_evidence.emplace_back();
    ++m_unfinished;
    m_queuedSamples += static_cast<int64_t>(chunk.samples.size());
    m_queue.push_back(Job{m_words.size() - 1, std::move(chunk)});
    startDecoderIfNeeded();
    m_workReady.notify_one();
    const auto roomInQueue = [&] { return m_queue.size() < m_maxQueued; };
    waitUntil(lock, roomInQueue, whileWaiting);
}

bool DecoderPool::failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

int64_t DecoderPool::samplesRecognized()
{
    std::lock_guard lock(m_mutex);
    const double speed = m_recognizingSeconds > 0 ? m_recognizedSamples / m_recognizingSeconds
                                                  : kAssumedSamplesPerSecond;
    const auto now = Clock::now();
    int64_t samples = m_recognizedSamples;
    for (const std::optional<Running>& running : m_running) {
        if (!running)
            continue;
        // The decoder reports nothing until a chunk is done: its share so far is estimated
        // from its speed on the chunks before, short of the whole.
        const double seconds = std::chrono::duration<double>(now - running->since).count();
        samples += std::min(static_cast<int64_t>(seconds * speed), running->samples * 9 / 10);
    }
    m_lastRecognizedReport = std::max(m_lastRecognizedReport, samples);
    return m_lastRecognizedReport;
}

int DecoderPool::decodersStarted() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_threads.size());
}

DecoderPool::Result DecoderPool::finish(const WaitCallback& whileWaiting)
{
    {
        std::unique_lock lock(m_mutex);
        m_inputEnded = true;
        m_workReady.notify_all();
        const auto allRecognized = [&] { return m_unfinished == 0; };
        waitUntil(lock, allRecognized, whileWaiting);
    }
    stop();
    Result result;
    if (m_failed) {
        result.error = m_error;
        return result;
    }
    for (auto& chunkWords : m_words)
        result.words.insert(result.words.end(), chunkWords.begin(), chunkWords.end());
    // Summed in chunk order, so the figure is the same whichever decoder took which chunk.
    for (const LanguageEvidence& evidence : m_evidence)
        result.language += evidence;
    result.ok = true;
    return result;
}

void DecoderPool::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_inputEnded = true;
        m_stopping = true;
    }
    m_workReady.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

} // namespace engine
