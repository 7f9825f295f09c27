#pragma once

#include "languagecheck.h"
#include "model.h"
#include "segments.h"

#include <cstdint>
#include <string>
#include <vector>

struct ps_decoder_s;

namespace engine {

// Stops the speech libraries from logging to standard error.
void silenceSpeechLibraryLogs();

// One PocketSphinx decoder; not to be shared between threads.
class Recognizer
{
public:
    // With judgeLanguage, the decoder also gets a phone loop for the evidence on the language
    // (see recognize); without a phone language model in the model, it gets none.
    explicit Recognizer(const ModelPaths& model, bool judgeLanguage = false);
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    bool ok() const { return m_decoder != nullptr; }

    // Recognizes a stretch of 16 kHz samples that starts at sample startSample of the media;
    // every token comes back with its time from the start of the media. With evidence (and a
    // phone loop), the words' posteriors and a phone-loop pass over the same audio are added
    // to it; the words are the same either way.
    std::vector<Word> recognize(const int16_t* samples, size_t count, int64_t startSample,
                                LanguageEvidence* evidence = nullptr);

private:
    void addEvidence(const int16_t* samples, size_t count, LanguageEvidence& evidence);

    ps_decoder_s* m_decoder = nullptr;
    int m_frameRate = 100;
    std::string m_wordSearch; // the search names, empty when there is no phone loop
    std::string m_phoneSearch;
    bool m_phoneUsed = false; // the phone loop has run, and holds its last phones
};

} // namespace engine
