#include "speechsplitter.h"

#include "audioformat.h"

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/fe.h>

#include <algorithm>

namespace engine {

namespace {

// Frames of audio kept before the detector switches to speech: it needs vad_startspeech
// (10) frames to decide, and a word's onset is quieter still.
constexpr int kLeadFrames = 30;

} // namespace

SpeechSplitter::SpeechSplitter(double maxChunkSeconds)
    : m_maxChunk(static_cast<int64_t>(maxChunkSeconds * kSampleRate))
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
    // The front end takes a reference of its own, whatever its header says.
    m_fe = fe_init_auto_r(config);
    // Switching to speech releases the buffered lead-in frames at once.
    m_cepFrames = cmd_ln_int32_r(config, "-vad_prespeech") + 8;
    cmd_ln_free_r(config);
    if (!m_fe)
        return;
    fe_start_stream(m_fe);
    fe_start_utt(m_fe);
    m_cepstra = ckd_calloc_2d(m_cepFrames, fe_get_output_size(m_fe), sizeof(mfcc_t));
}

SpeechSplitter::~SpeechSplitter()
{
    if (m_cepstra)
        ckd_free_2d(m_cepstra);
    if (m_fe)
        fe_free(m_fe);
}

void SpeechSplitter::emitChunk(int64_t from, int64_t to, std::vector<AudioChunk>& out)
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
    constexpr int64_t window = kSampleRate / 10;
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

int64_t SpeechSplitter::pendingStart() const
{
    if (m_inSpeech)
        return m_regionStart;
    return std::min(m_pos, std::max({m_lastEnd, m_bufStart, m_pos - kLeadFrames * kFrameShift}));
}

void SpeechSplitter::trim()
{
    const int64_t keepFrom =
        m_inSpeech ? m_regionStart : std::max(m_lastEnd, m_pos - kLeadFrames * kFrameShift);
    // Erase a second or more at a time, so that the cost per sample stays constant.
    if (keepFrom - m_bufStart >= kSampleRate) {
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
            emitChunk(m_regionStart, m_pos, out);
        } else if (m_inSpeech && m_pos - m_regionStart >= m_maxChunk) {
            const int64_t cut = quietestCut(m_regionStart + m_maxChunk / 3, m_pos);
            emitChunk(m_regionStart, cut, out);
            m_regionStart = cut;
        }
        trim();
    }
}

void SpeechSplitter::finish(std::vector<AudioChunk>& out)
{
    if (m_inSpeech) {
        const int64_t bufEnd = m_bufStart + static_cast<int64_t>(m_buf.size());
        emitChunk(m_regionStart, bufEnd, out);
        m_inSpeech = false;
    }
    // Nothing more can become a chunk.
    m_pos = m_bufStart + static_cast<int64_t>(m_buf.size());
    m_bufStart = m_pos;
    m_buf.clear();
}

} // namespace engine
