#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct fe_s;

namespace engine {

// A stretch of audio to recognize: speech with a little of the silence around it.
struct AudioChunk
{
    int64_t startSample = 0;
    std::vector<int16_t> samples;
};

// Cuts a stream of 16 kHz samples into chunks of speech, using the recognizer front end's
// voice-activity detection: a chunk ends where a pause of half a second begins. Speech with
// no such pause is cut at its quietest moment before it grows past maxChunkSeconds, so
// memory stays bounded.
class SpeechSplitter
{
public:
    explicit SpeechSplitter(double maxChunkSeconds = 15.0);
    ~SpeechSplitter();
    SpeechSplitter(const SpeechSplitter&) = delete;
    SpeechSplitter& operator=(const SpeechSplitter&) = delete;

    bool ok() const { return m_fe != nullptr; }

    // Adds samples; chunks completed by them are appended to out.
    void push(const int16_t* samples, size_t count, std::vector<AudioChunk>& out);

    // Ends the stream: speech still open becomes the last chunk.
    void finish(std::vector<AudioChunk>& out);

    // The first sample that may still become part of a chunk: the start of the speech under
    // way, or of the lead-in a chunk starting now would take.
    int64_t pendingStart() const;

private:
    void emitChunk(int64_t from, int64_t to, std::vector<AudioChunk>& out);
    int64_t quietestCut(int64_t from, int64_t to) const;
    void trim();

    fe_s* m_fe = nullptr;
    void* m_cepstra = nullptr; // scratch output of the front end, freed with ckd_free_2d
    int m_cepFrames = 0;
    std::vector<int16_t> m_buf; // samples from m_bufStart on
    int64_t m_bufStart = 0;
    int64_t m_pos = 0; // samples the front end has seen
    int64_t m_regionStart = 0;
    int64_t m_lastEnd = 0;
    int64_t m_maxChunk;
    bool m_inSpeech = false;
};

} // namespace engine
