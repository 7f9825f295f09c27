#pragma once

#include "segments.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ps_decoder_s;
struct fe_s;

namespace engine {

// The files of a PocketSphinx model: acoustic model folder, language model, dictionary.
struct ModelPaths
{
    std::string acoustic;
    std::string languageModel;
    std::string dictionary;
};

// The folder KSG_ENGINE_MODEL_DIR names, or Debian's English model folder.
std::string modelFolder();

// Finds the three parts of the model in a folder laid out like Debian's (or holding the
// acoustic files directly); on failure says what is missing in *error.
std::optional<ModelPaths> findModel(const std::string& folder, std::string* error);

// Stops the speech libraries from logging to standard error.
void silenceSpeechLibraryLogs();

// One PocketSphinx decoder; not to be shared between threads.
class Recognizer
{
public:
    explicit Recognizer(const ModelPaths& model);
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    bool ok() const { return m_decoder != nullptr; }

    // Recognizes a stretch of 16 kHz samples that starts at sample startSample of the media;
    // every token comes back with its time from the start of the media.
    std::vector<Word> recognize(const int16_t* samples, size_t count, int64_t startSample);

private:
    ps_decoder_s* m_decoder = nullptr;
    int m_frameRate = 100;
};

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

    // The first sample that may still become part of a chunk.
    int64_t pendingStart() const { return m_inSpeech ? m_regionStart : m_pos; }

private:
    void emit(int64_t from, int64_t to, std::vector<AudioChunk>& out);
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
