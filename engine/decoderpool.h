#pragma once

#include "model.h"
#include "segments.h"
#include "speechsplitter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// Recognizes chunks of audio on a number of threads, each with a decoder of its own. The
// words come back in the order the chunks went in, so the result is the same whatever the
// number of threads and whichever decoder took which chunk.
class DecoderPool
{
public:
    // Run on the waiting caller's thread every 200 ms while it waits for the decoders; the
    // pool is not locked meanwhile, so it may ask for firstPendingSample().
    using WaitCallback = std::function<void()>;

    struct Result
    {
        bool ok = false;
        std::string error;
        std::vector<Word> words; // of all chunks, in chunk order
    };

    // Starts max(1, threads) threads, each loading its own decoder of the model.
    DecoderPool(const ModelPaths& model, int threads);
    // Abandons the chunks not yet recognized.
    ~DecoderPool();
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    // Queues a chunk, then blocks while twice as many chunks as threads wait, so that a
    // long file is never held whole. Once a decoder has failed, chunks are dropped.
    void submit(AudioChunk chunk, const WaitCallback& whileWaiting = {});

    // True once a decoder could not be loaded; finish() says so.
    bool failed() const;

    // The first sample of the media not yet recognized, as far as the chunks submitted tell;
    // INT64_MAX when every one is done.
    int64_t firstPendingSample();

    // Waits for every chunk submitted, then stops the threads; call once.
    Result finish(const WaitCallback& whileWaiting = {});

private:
    struct Job
    {
        size_t index = 0;
        AudioChunk chunk;
    };

    void decode();
    template <typename Done>
    void waitUntil(std::unique_lock<std::mutex>& lock, Done done, const WaitCallback& whileWaiting);
    void stop();

    const ModelPaths m_model;
    const size_t m_maxQueued;
    std::vector<std::thread> m_threads;

    mutable std::mutex m_mutex;
    std::condition_variable m_workReady; // a chunk was queued, or input ended
    std::condition_variable m_workDone;  // a chunk was recognized, or a decoder failed
    std::deque<Job> m_queue;             // oldest first
    std::vector<int64_t> m_chunkStarts;
    std::vector<std::vector<Word>> m_words; // per chunk
    std::vector<bool> m_finished;
    size_t m_firstUnfinished = 0;
    size_t m_unfinished = 0;
    bool m_inputEnded = false;
    bool m_stopping = false;
    bool m_failed = false;
    std::string m_error;
};

} // namespace engine
