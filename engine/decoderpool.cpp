#include "decoderpool.h"

#include "recognizer.h"

#include <algorithm>
#include <chrono>

namespace engine {

DecoderPool::DecoderPool(const ModelPaths& model, int threads)
    : m_model(model), m_maxQueued(static_cast<size_t>(std::max(1, threads)) * 2)
{
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back(&DecoderPool::decode, this);
}

DecoderPool::~DecoderPool()
{
    stop();
}

void DecoderPool::decode()
{
    Recognizer recognizer(m_model);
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
            m_workReady.wait(lock, [&] { return m_stopping || !m_queue.empty() || m_inputEnded; });
            if (m_stopping || m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const AudioChunk& chunk = job.chunk;
        std::vector<Word> words =
            recognizer.recognize(chunk.samples.data(), chunk.samples.size(), chunk.startSample);
        {
            std::lock_guard lock(m_mutex);
            m_words[job.index] = std::move(words);
            m_finished[job.index] = true;
            --m_unfinished;
        }
        m_workDone.notify_all();
    }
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
    m_chunkStarts.push_back(chunk.startSample);
    m_words.emplace_back();
    m_finished.push_back(false);
    ++m_unfinished;
    m_queue.push_back(Job{m_chunkStarts.size() - 1, std::move(chunk)});
    m_workReady.notify_one();
    const auto roomInQueue = [&] { return m_queue.size() < m_maxQueued; };
    waitUntil(lock, roomInQueue, whileWaiting);
}

bool DecoderPool::failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

int64_t DecoderPool::firstPendingSample()
{
    std::lock_guard lock(m_mutex);
    while (m_firstUnfinished < m_finished.size() && m_finished[m_firstUnfinished])
        ++m_firstUnfinished;
    return m_firstUnfinished < m_chunkStarts.size() ? m_chunkStarts[m_firstUnfinished] : INT64_MAX;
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
