#pragma once

#include "audiodecoder.h"
#include "languagecheck.h"
#include "model.h"
#include "segments.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

struct TranscribeOptions
{
    int threads = 2;
    // Gather evidence on whether the speech is English (Transcript::language).
    bool judgeLanguage = false;
    // The usual case of names, for the result's text; none leaves them in lower case.
    const WordCase* casing = nullptr;
    // Called on the calling thread with every whole percent reached (never 100: the caller
    // says that once the result is in place), and again at least once a second.
    std::function<void(int percent)> onProgress;
};

struct Transcript
{
    bool ok = false;
    std::string error;
    std::vector<Segment> segments;
    std::vector<Word> words;   // as recognized, silence and fillers among them, in time order
    double audioSeconds = 0;   // audio actually decoded
    LanguageEvidence language; // empty unless judgeLanguage was asked for
};

// Recognizes the speech of an opened media file: decoding, filling digital silence with a
// noise floor and voice-activity splitting run on the calling thread, the chunks are
// recognized by a pool of decoders (up to one per thread), and the segments come back in
// time order.
Transcript transcribe(AudioDecoder& audio, const ModelPaths& model,
                      const TranscribeOptions& options);

} // namespace engine
