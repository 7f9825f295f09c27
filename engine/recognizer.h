#pragma once

#include "model.h"
#include "segments.h"

#include <cstdint>
#include <vector>

struct ps_decoder_s;

namespace engine {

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

} // namespace engine
