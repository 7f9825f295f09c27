#include "recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace engine {

namespace {

// Loading and freeing a decoder touch the speech library's process-wide state (its log
// file among it), so two threads must never do either at the same time.
std::mutex g_decoderSetupMutex;

constexpr int kFrameShift = 160; // samples per 10 ms frame at 16 kHz
// Frames of audio kept before the detector switches to speech: it needs vad_startspeech
// (10) frames to decide, and a word's onset is quieter still.
constexpr int kLeadFrames = 30;

bool hasSuffix(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isAcousticFolder(const fs::path& dir)
{
    std::error_code ec;
    return fs::is_regular_file(dir / "mdef", ec) && fs::is_regular_file(dir / "means", ec);
}

} // namespace

std::string modelFolder()
{
    if (const char* env = std::getenv("KSG_ENGINE_MODEL_DIR"); env && *env)
        return env;
    return "/usr/share/pocketsphinx/model/en-us";
}

std::optional<ModelPaths> findModel(const std::string& folder, std::string* error)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        *error = "speech model folder not found: " + folder;
        return std::nullopt;
    }
    ModelPaths paths;
    if (isAcousticFolder(folder))
        paths.acoustic = folder;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(folder, ec))
        entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        const std::string name = p.filename().string();
        if (paths.acoustic.empty() && isAcousticFolder(p))
            paths.acoustic = p.string();
        else if (fs::is_regular_file(p, ec)) {
            // The phone language model beside the word model is for phonetic decoding only.
            const bool lm = hasSuffix(name, ".lm.bin") || hasSuffix(name, ".lm") ||
                            hasSuffix(name, ".lm.gz") || hasSuffix(name, ".lm.dmp") ||
                            hasSuffix(name, ".lm.DMP");
            if (lm && paths.languageModel.empty() && name.find("-phone") == std::string::npos)
                paths.languageModel = p.string();
            if (hasSuffix(name, ".dict") && paths.dictionary.empty())
                paths.dictionary = p.string();
        }
    }
    std::string missing;
    if (paths.acoustic.empty())
        missing = "an acoustic model folder";
    else if (paths.languageModel.empty())
        missing = "a language model (*.lm.bin)";
    else if (paths.dictionary.empty())
        missing = "a dictionary (*.dict)";
    if (!missing.empty()) {
        *error = "the speech model folder " + folder + " has no " + missing;
        return std::nullopt;
    }
    return paths;
}

void silenceSpeechLibraryLogs()
{
    err_set_logfp(nullptr);
}

Recognizer::Recognizer(const ModelPaths& model)
{
    std::lock_guard lock(g_decoderSetupMutex);
    // The chunks arrive already cut to speech, so the decoder's own silence removal is off. A
    // wider phone lookahead window saves a third of the search time at no measurable cost
    // in accuracy; narrower beams were tried and lose too many words. Scoring the two best
    // Gaussians instead of four and skipping the flat second pass together cut the time by
    // a quarter and, on read speech, lowered the word error rate too.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE,           //
                                   "-hmm", model.acoustic.c_str(),     //
                                   "-lm", model.languageModel.c_str(), //
                                   "-dict", model.dictionary.c_str(),  //
                                   "-remove_silence", "no",            //
                                   "-pl_window", "10",                 //
                                   "-fwdflat", "no",                   //
                                   "-topn", "2",                       //
                                   nullptr);
    if (!config)
        return;
    m_decoder = ps_init(config);
    if (m_decoder)
        m_frameRate = cmd_ln_int32_r(config, "-frate");
    cmd_ln_free_r(config);
}

Recognizer::~Recognizer()
{
    if (m_decoder) {
        std::lock_guard lock(g_decoderSetupMutex);
        ps_free(m_decoder);
    }
}

std::vector<Word> Recognizer::recognize(const int16_t* samples, size_t count, int64_t startSample)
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

    const double offset = static_cast<double>(startSample) / 16000.0;
    for (ps_seg_t* seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
        int sf = 0;
        int ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        const char* token = ps_seg_word(seg);
        words.push_back(Word{token ? token : "", offset + static_cast<double>(sf) / m_frameRate,
                             offset + static_cast<double>(ef + 1) / m_frameRate});
    }
    return words;
}

SpeechSplitter::SpeechSplitter(double maxChunkSeconds)
    : m_maxChunk(static_cast<int64_t>(maxChunkSeconds * 16000))
{
    // The same front-end settings as the English acoustic model, with its voice-activity
    // detector on: a pause of vad_postspeech frames (half a second) ends speech.
    cmd_ln_t* config = cmd_ln_init(nullptr, fe_get_args(), TRUE,        //
                                   "-remove_silence", "yes",            //
                                   "-vad_postspeech", "50",             //
                                   "-lowerf", "130", "-upperf", "6800", //
                                   "-nfilt", "25", "-transform", "dct", //
                                   "-lifter", "22",                     //
                                   nullptr);
    if (!config)
        return;
    m_fe = fe_init_auto_r(config);
    if (!m_fe)
        return;
    fe_start_stream(m_fe);
    fe_start_utt(m_fe);
    // Switching to speech releases the buffered lead-in frames at once.
    m_cepFrames = cmd_ln_int32_r(config, "-vad_prespeech") + 8;
    m_cepstra = ckd_calloc_2d(m_cepFrames, fe_get_output_size(m_fe), sizeof(mfcc_t));
}

SpeechSplitter::~SpeechSplitter()
{
    if (m_cepstra)
        ckd_free_2d(m_cepstra);
    if (m_fe)
        fe_free(m_fe);
}

void SpeechSplitter::emit(int64_t from, int64_t to, std::vector<AudioChunk>& out)
{
    from = std::max(from, m_bufStart);
    if (to <= from)
        return;
    AudioChunk chunk;
    chunk.startSample = from;
    chunk.samples.assign(m_buf.begin() + (from - m_bufStart), m_buf.begin() + (to - m_bufStart));
    out.push_back(std::move(chunk));
    m_lastEnd = to;
}

int64_t SpeechSplitter::quietestCut(int64_t from, int64_t to) const
{
    // The 100 ms window of least energy; its middle is where a word is least likely cut.
    constexpr int64_t window = 1600;
    int64_t best = to;
    double bestEnergy = -1;
    for (int64_t s = from; s + window <= to; s += kFrameShift) {
        double energy = 0;
        for (int64_t i = s; i < s + window; ++i) {
            const double v = m_buf[i - m_bufStart];
            energy += v * v;
        }
        if (bestEnergy < 0 || energy < bestEnergy) {
            bestEnergy = energy;
            best = s + window / 2;
        }
    }
    return best;
}

void SpeechSplitter::trim()
{
    const int64_t keepFrom =
        m_inSpeech ? m_regionStart : std::max(m_lastEnd, m_pos - kLeadFrames * kFrameShift);
    // Erase in large steps so that the cost per sample stays constant.
    if (keepFrom - m_bufStart >= 16000) {
        m_buf.erase(m_buf.begin(), m_buf.begin() + (keepFrom - m_bufStart));
        m_bufStart = keepFrom;
    }
}

void SpeechSplitter::push(const int16_t* samples, size_t count, std::vector<AudioChunk>& out)
{
    if (!m_fe)
        return;
    m_buf.insert(m_buf.end(), samples, samples + count);
    const int64_t bufEnd = m_bufStart + static_cast<int64_t>(m_buf.size());
    auto** cep = static_cast<mfcc_t**>(m_cepstra);

    while (m_pos + kFrameShift <= bufEnd) {
        const int16_t* in = m_buf.data() + (m_pos - m_bufStart);
        size_t left = kFrameShift;
        while (left > 0) {
            int32 frames = m_cepFrames;
            const size_t before = left;
            fe_process_frames(m_fe, &in, &left, cep, &frames, nullptr);
            if (left == before)
                break;
        }
        m_pos += kFrameShift;
        const bool speech = fe_get_vad_state(m_fe) != 0;

        if (!m_inSpeech && speech) {
            m_inSpeech = true;
            m_regionStart = std::max({m_lastEnd, m_bufStart, m_pos - kLeadFrames * kFrameShift});
        } else if (m_inSpeech && !speech) {
            // The detector has seen half a second of silence: the chunk keeps it as its tail.
            m_inSpeech = false;
            emit(m_regionStart, m_pos, out);
        } else if (m_inSpeech && m_pos - m_regionStart >= m_maxChunk) {
            const int64_t cut = quietestCut(m_regionStart + m_maxChunk / 3, m_pos);
            emit(m_regionStart, cut, out);
            m_regionStart = cut;
        }
        trim();
    }
}

void SpeechSplitter::finish(std::vector<AudioChunk>& out)
{
    if (m_inSpeech) {
        const int64_t bufEnd = m_bufStart + static_cast<int64_t>(m_buf.size());
        emit(m_regionStart, bufEnd, out);
        m_inSpeech = false;
    }
    m_pos = m_bufStart + static_cast<int64_t>(m_buf.size());
}

} // namespace engine
