#include "recognizer.h"

#include "audioformat.h"

#include <pocketsphinx.h>
#include <ps_search.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <mutex>

namespace engine {

namespace {

// Loading and freeing a decoder touch the speech library's process-wide state (its log
// file among it), so two threads must never do either at the same time.
std::mutex g_decoderSetupMutex;

} // namespace

void silenceSpeechLibraryLogs()
{
    err_set_logfp(nullptr);
}

Recognizer::Recognizer(const ModelPaths& model, bool judgeLanguage)
{
    std::lock_guard lock(g_decoderSetupMutex);
    // The chunks arrive already cut to speech, so the decoder's own silence removal is off. A
    // wider phone lookahead window saves a third of the search time at no measurable cost
    // in accuracy, and the flat second pass costs half as much again for a fraction of a
    // point. Scoring the four best Gaussians with at most 3000 active HMMs a frame was
    // chosen on the tuning half of the benchmark's evaluation set over eight recording
    // conditions: against two Gaussians and no HMM limit it made 0.8 points fewer word errors
    // there (2.7 on the held-out half) at 55 % of the CPU time; 2000 HMMs saved another 9 %
    // but lost accuracy, 5000 cost 50 % more for none, and a heavier language weight lost
    // 8 points. White noise 20 dB below the speech keeps far more HMMs in the beam, and there
    // the limit prunes good paths: 10000 made 6 fewer errors on the tuning half and 7 on the
    // held-out half, but took up to 2.3 times the CPU time in noise and made 6 more errors at
    // 10 dB, so the limit stays. Most of the rest of the gap to pocketsphinx_continuous there
    // is the cepstral mean: taking it live from the chunks a decoder heard before, instead of
    // from the chunk alone, made 11 fewer errors at 20 dB but 14 more on clean speech, and
    // made the words depend on which decoder took which chunk.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE,           //
                                   "-hmm", model.acoustic.c_str(),     //
                                   "-lm", model.languageModel.c_str(), //
                                   "-dict", model.dictionary.c_str(),  //
                                   "-remove_silence", "no",            //
                                   "-pl_window", "10",                 //
                                   "-fwdflat", "no",                   //
                                   "-topn", "4",                       //
                                   "-maxhmmpf", "3000",                //
                                   nullptr);
    if (!config)
        return;
    // The phone loop for the language evidence uses context-independent phones, at a fifth of
    // the word search's time; with triphones it took forty times as long as the words.
    if (judgeLanguage && !model.phoneLanguageModel.empty())
        cmd_ln_set_boolean_r(config, "-allphone_ci", TRUE);
    m_decoder = ps_init(config);
    if (m_decoder)
        m_frameRate = cmd_ln_int32_r(config, "-frate");
    cmd_ln_free_r(config);
    // The word search is the one the language model was loaded under, by the library's
    // default name (asking the decoder for its name leaks the library's iterator).
    constexpr const char* WordSearch = "_default";
    if (m_decoder && judgeLanguage && !model.phoneLanguageModel.empty() &&
        ps_get_lm(m_decoder, WordSearch) &&
        ps_set_allphone_file(m_decoder, "phones", model.phoneLanguageModel.c_str()) == 0) {
        m_wordSearch = WordSearch;
        m_phoneSearch = "phones";
    }
}

Recognizer::~Recognizer()
{
    if (!m_decoder)
        return;
    // The phone loop keeps its last utterance's phones until the next one begins, and the
    // library does not free them with the decoder: an empty utterance lets them go.
    if (m_phoneUsed && ps_set_search(m_decoder, m_phoneSearch.c_str()) == 0 &&
        ps_start_utt(m_decoder) >= 0)
        ps_end_utt(m_decoder);
    std::lock_guard lock(g_decoderSetupMutex);
    ps_free(m_decoder);
}

std::vector<Word> Recognizer::recognize(const int16_t* samples, size_t count, int64_t startSample,
                                        LanguageEvidence* evidence)
{
    std::vector<Word> words;
    if (!m_decoder || count == 0)
        return words;
    // Digital silence (exact zeros) has no log energy and drags the cepstral mean far down;
    // one bit of noise prevents that. The noise depends only on the chunk, not on the
    // thread or the order of decoding, so the result is the same with any number of threads.
    std::vector<int16_t> dithered(samples, samples + count);
    uint32_t state = 0x9e3779b9u ^ static_cast<uint32_t>(startSample);
    for (int16_t& s : dithered) {
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>(state >> 30) - 1; // -1, 0, 1 or 2
        s = static_cast<int16_t>(std::clamp(s + std::min(noise, 1), -32768, 32767));
    }
    // Each chunk starts a fresh stream, so that nothing learnt from the chunks this decoder
    // happened to see before changes the outcome.
    if (ps_start_stream(m_decoder) < 0 || ps_start_utt(m_decoder) < 0)
        return words;
    ps_process_raw(m_decoder, dithered.data(), dithered.size(), FALSE, TRUE);
    ps_end_utt(m_decoder);

    // Each word's confidence is its posterior probability in the utterance's word lattice:
    // the share of the lattice's paths, weighed by their acoustic and language scores, that
    // pass through that word at that time. The lattice is already built for the best path,
    // so this costs one forward-backward pass over it.
    ps_get_prob(m_decoder);
    logmath_t* logmath = ps_get_logmath(m_decoder);
    const double offset = static_cast<double>(startSample) / kSampleRate;
    for (ps_seg_t* seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
        int sf = 0;
        int ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        int32 acoustic = 0;
        int32 language = 0;
        int32 backoff = 0;
        const double posterior =
            logmath_exp(logmath, ps_seg_prob(seg, &acoustic, &language, &backoff));
        const char* token = ps_seg_word(seg);
        words.push_back(Word{token ? token : "", offset + static_cast<double>(sf) / m_frameRate,
                             offset + static_cast<double>(ef + 1) / m_frameRate,
                             std::clamp(posterior, 0.0, 1.0)});
    }
    if (evidence && !m_phoneSearch.empty())
        addEvidence(dithered.data(), dithered.size(), *evidence);
    return words;
}

void Recognizer::addEvidence(const int16_t* samples, size_t count, LanguageEvidence& evidence)
{
    int32 wordScore = 0;
    if (!ps_get_hyp(m_decoder, &wordScore))
        return;
    // Posteriors come from the lattice of the words just recognized (computed by recognize).
    logmath_t* logmath = ps_get_logmath(m_decoder);
    LanguageEvidence chunk;
    for (ps_seg_t* seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
        if (spokenText(ps_seg_word(seg)).empty())
            continue;
        int sf = 0;
        int ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        int32 acoustic = 0;
        int32 language = 0;
        int32 backoff = 0;
        const int32 posterior = ps_seg_prob(seg, &acoustic, &language, &backoff);
        chunk.wordFrames += ef - sf + 1;
        chunk.posteriorFrames += logmath_exp(logmath, posterior) * (ef - sf + 1);
    }

    // Music and noise come out as a few stray words between fillers: only chunks that are
    // mostly words are speech to judge.
    const auto chunkFrames = static_cast<int64_t>(count) * m_frameRate / kSampleRate;
    if (chunk.wordFrames < kMinWordShare * static_cast<double>(chunkFrames))
        return;

    // The phone loop hears the same audio; with batch cepstral mean normalization nothing of
    // it carries over into the next chunk's words.
    int32 phoneScore = 0;
    bool phoned = false;
    if (ps_set_search(m_decoder, m_phoneSearch.c_str()) == 0 && ps_start_stream(m_decoder) >= 0 &&
        ps_start_utt(m_decoder) >= 0) {
        m_phoneUsed = true;
        const bool processed = ps_process_raw(m_decoder, samples, count, FALSE, TRUE) >= 0;
        phoned = ps_end_utt(m_decoder) >= 0 && processed && ps_get_hyp(m_decoder, &phoneScore);
    }
    ps_set_search(m_decoder, m_wordSearch.c_str());
    if (!phoned)
        return;
    chunk.scoreGap = static_cast<int64_t>(wordScore) - phoneScore;
    evidence += chunk;
}

} // namespace engine
