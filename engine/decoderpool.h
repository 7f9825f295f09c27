#pragma once

#include "languagecheck.h"
#include "model.h"
#include "segments.h"
#include "speechsplitter.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// Recognizes chunks of audio on a number of threads, each with a decoder of its own. The
// words come back in the order the chunks went in, so the result is the same whatever the
// number of threads and whichever decoder took which chunk.
//
// A decoder costs half a second of loading and some 95 MB, as much time as recognizing about
// a second and a half of speech, so decoders are loaded as the work asks for them: one at
// once, another only when more audio waits than the loaded ones are about to take. A short
// file is recognized by one decoder. Of the chunks waiting, a decoder takes the longest, so
// that at the end of a file the decoders run out of work together.
class DecoderPool
{
public:
    // Run on the waiting caller's thread every 200 ms while it waits for the decoders; the
    // pool is not locked meanwhile, so it may ask for samplesRecognized().
    using WaitCallback = std::function<void()>;

    struct Result
    {
        bool ok = false;
        std::string error;
        std::vector<Word> words;   // of all chunks, in chunk order
        LanguageEvidence language; // of the chunks starting in the first kJudgedMediaSeconds
    };

    // Uses up to max(1, threads) threads, each loading its own decoder of the model; the
    // first starts loading at once. With judgeLanguage, the chunks starting in the first
    // kJudgedMediaSeconds of the media also give evidence on the language.
    DecoderPool(const ModelPaths& model, int threads, bool judgeLanguage = false);
    // Abandons the chunks not yet recognized.
    ~DecoderPool();
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    // Queues a chunk, then blocks while twice as many chunks as threads wait, so that a
    // long file is never held whole. Once a decoder has failed, chunks are dropped.
    void submit(AudioChunk chunk, const WaitCallback& whileWaiting = {});

    // True once a decoder could not be loaded; finish() says so.
    bool failed() const;

    // Samples of the chunks submitted that are recognized, with an estimate of how far the
    // decoders have come in the chunks they are working on; it never decreases.
    int64_t samplesRecognized();

    // How many decoders have been started so far.
    int decodersStarted() const;

    // Waits for every chunk submitted, then stops the threads; call once.
    Result finish(const WaitCallback& whileWaiting = {});

private:
    using Clock = std::chrono::steady_clock;

    struct Job
    {
        size_t index = 0;
        AudioChunk chunk;
    };
    struct Running
    {
        int64_t samples = 0;
        Clock::time_point since;
    };

    void decode(size_t slot);
    void startDecoderIfNeeded();
    template <typename Done>
    void waitUntil(std::unique_lock<std::mutex>& lock, Done done, const WaitCallback& whileWaiting);
    void stop();

    const ModelPaths m_model;
    const bool m_judgeLanguage;
    const size_t m_maxThreads;
    const size_t m_maxQueued;
    std::vector<std::thread> m_threads; // started and joined on the caller's thread only

    mutable std::mutex m_mutex;
    std::condition_variable m_workReady; // a chunk was queued, or input ended
    std::condition_variable m_workDone;  // a chunk was recognized, or a decoder failed
    std::vector<Job> m_queue;            // in the order submitted
    int64_t m_queuedSamples = 0;
    std::vector<std::optional<Running>> m_running; // per thread
    size_t m_idle = 0;                             // loaded decoders waiting for a chunk
    std::vector<std::vector<Word>> m_words;        // per chunk
    std::vector<LanguageEvidence> m_evidence;      // per chunk
    size_t m_unfinished = 0;
    int64_t m_recognizedSamples = 0; // of the chunks done
    double m_recognizingSeconds = 0; // the decoders' time on them
    int64_t m_lastRecognizedReport = 0;
    bool m_inputEnded = false;
    bool m_stopping = false;
    bool m_failed = false;
    std::string m_error;
};

} // namespace engine
