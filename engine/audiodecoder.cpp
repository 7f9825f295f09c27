#include "audiodecoder.h"

#include "audioformat.h"
#include "platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace engine {

namespace {

std::string errorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// As in FFmpeg's own choice, an audio stream whose layout or rate it could not find is none.
bool isUsableAudio(const AVCodecParameters* par)
{
    return par->codec_type == AVMEDIA_TYPE_AUDIO && par->ch_layout.nb_channels > 0 &&
           par->sample_rate > 0;
}

} // namespace

MediaFacts probeMedia(const std::string& path)
{
    MediaFacts facts;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pathFromUtf8(path), ec))
        return facts;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        facts.readable = true;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (isUsableAudio(format->streams[i]->codecpar))
                ++facts.audioStreams;
        if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
            facts.seconds = format->duration / static_cast<double>(AV_TIME_BASE);
    }
    avformat_close_input(&format);
    return facts;
}

AudioDecoder::AudioDecoder()
{
    av_log_set_level(AV_LOG_QUIET);
}

AudioDecoder::~AudioDecoder()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    swr_free(&m_swr);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool AudioDecoder::open(const std::string& path, std::string* error)
{
    // FFmpeg would wait for ever on a pipe that nobody writes to, or read a device for ever.
    // (std::filesystem rather than stat: on Windows stat takes the ANSI code page.)
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(pathFromUtf8(path), ec);
    if (ec) {
        *error = "cannot open " + path + ": " + ec.message();
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *error = path + " is not a regular file";
        return false;
    }
    if (!openFormat(path, error))
        return false;
    const int index = chooseStream(path, error);
    return index >= 0 && openStream(index, path, error);
}

bool AudioDecoder::openFormat(const std::string& path, std::string* error)
{
    int rc = avformat_open_input(&m_format, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        *error = "cannot open " + path + ": " + errorText(rc);
        return false;
    }
    rc = avformat_find_stream_info(m_format, nullptr);
    if (rc < 0) {
        *error = "cannot read the streams of " + path + ": " + errorText(rc);
        return false;
    }
    return true;
}

int AudioDecoder::chooseStream(const std::string& path, std::string* error)
{
    std::vector<int> audio;
    std::vector<int> decodable;
    bool usable = false;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters* par = m_format->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        audio.push_back(static_cast<int>(i));
        if (!isUsableAudio(par))
            continue;
        usable = true;
        if (avcodec_find_decoder(par->codec_id))
            decodable.push_back(static_cast<int>(i));
    }
    if (!usable) {
        *error = "no audio stream in " + path;
        return -1;
    }
    if (decodable.empty()) {
        *error = "no decoder for the audio of " + path;
        return -1;
    }

    std::vector<int> marked;
    std::copy_if(decodable.begin(), decodable.end(), std::back_inserter(marked), [&](int i) {
        return (m_format->streams[i]->disposition & AV_DISPOSITION_DEFAULT) != 0;
    });
    int chosen = -1;
    std::string why;
    // Whether a stream has sound is asked once per stream: it means decoding some of it.
    std::vector<int> soundOf(m_format->nb_streams, -1);
    const auto sounds = [&](int i) {
        if (soundOf[i] < 0)
            soundOf[i] = hasSound(path, i) ? 1 : 0;
        return soundOf[i] == 1;
    };
    const auto firstWithSound = [&](const std::vector<int>& streams) {
        const auto found = std::find_if(streams.begin(), streams.end(), sounds);
        return found == streams.end() ? -1 : *found;
    };
    std::vector<int> unmarked;
    std::copy_if(decodable.begin(), decodable.end(), std::back_inserter(unmarked),
                 [&](int i) { return std::find(marked.begin(), marked.end(), i) == marked.end(); });
    if (decodable.size() == 1) {
        chosen = decodable.front();
        why = "the only one that can be decoded";
    } else if (marked.size() == 1 && sounds(marked.front())) {
        chosen = marked.front();
        why = "marked as the default";
    } else if (marked.size() > 1 && (chosen = firstWithSound(marked)) >= 0) {
        // Matroska tracks are default unless they say otherwise, so several marks are common.
        why = "the first with sound of those marked as the default";
    } else if ((chosen = firstWithSound(unmarked)) >= 0) {
        // Muxers mark the first track as the default without any intent: a silent one gives
        // way to a track with sound.
        why = marked.empty() ? "the first with sound"
                             : "the first with sound; the one marked as the default is silent";
    } else {
        const AVCodec* codec = nullptr;
        chosen = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (chosen < 0)
            chosen = decodable.front();
        why = "none has sound; FFmpeg's choice";
    }
    if (audio.size() > 1) {
        const auto number = std::find(audio.begin(), audio.end(), chosen) - audio.begin() + 1;
        m_streamChoice = "audio stream " + std::to_string(number) + " of " +
                         std::to_string(audio.size()) + " (" + why + ")";
    }
    return chosen;
}

bool AudioDecoder::hasSound(const std::string& path, int index)
{
    AudioDecoder probe;
    std::string ignored;
    if (!probe.openFormat(path, &ignored) || !probe.openStream(index, path, &ignored))
        return false;
    // Sound is half a second, in all, of 100 ms windows well above the noise floor of a quiet
    // room, within the first half minute: a stream that says nothing that soon is passed over.
    constexpr int kWindow = kSampleRate / 10;
    constexpr double kLoudLevel = 100; // RMS about 50 dB below full scale
    constexpr int kLoudWindows = 5;
    constexpr int64_t kMaxSamples = 30 * kSampleRate;
    // Bounds the reading when the stream ends early in a long file.
    constexpr int64_t kMaxBytes = int64_t{64} << 20;
    AVIOContext* pb = probe.m_format->pb;
    double sum = 0;
    double squares = 0;
    int inWindow = 0;
    int loud = 0;
    std::vector<int16_t> block;
    while (probe.m_delivered < kMaxSamples && (!pb || avio_tell(pb) < kMaxBytes) &&
           probe.read(block)) {
        for (const int16_t sample : block) {
            sum += sample;
            squares += static_cast<double>(sample) * sample;
            if (++inWindow < kWindow)
                continue;
            // The variance, so that a constant offset does not count as sound.
            const double mean = sum / kWindow;
            if (squares / kWindow - mean * mean > kLoudLevel * kLoudLevel && ++loud == kLoudWindows)
                return true;
            sum = squares = 0;
            inWindow = 0;
        }
    }
    return false;
}

bool AudioDecoder::openStream(int index, const std::string& path, std::string* error)
{
    m_stream = index;
    const AVStream* stream = m_format->streams[m_stream];
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (static_cast<int>(i) != m_stream)
            m_format->streams[i]->discard = AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    m_codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) {
        *error = "cannot set up the audio decoder for " + path;
        return false;
    }
    const int rc = avcodec_open2(m_codec, codec, nullptr);
    if (rc < 0) {
        *error = "cannot open the audio decoder for " + path + ": " + errorText(rc);
        return false;
    }
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();

    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        m_duration = stream->duration * av_q2d(stream->time_base);
    else if (m_format->duration > 0 && m_format->duration != AV_NOPTS_VALUE)
        m_duration = m_format->duration / static_cast<double>(AV_TIME_BASE);
    return true;
}

double AudioDecoder::progress() const
{
    if (m_duration > 0)
        return std::min(1.0, m_delivered / (m_duration * kSampleRate));
    if (m_format && m_format->pb) {
        const int64_t size = avio_size(m_format->pb);
        if (size > 0)
            return std::clamp(avio_tell(m_format->pb) / static_cast<double>(size), 0.0, 1.0);
    }
    return 0;
}

bool AudioDecoder::convert(const AVFrame* frame, std::vector<int16_t>& out)
{
    // Zeroed: av_channel_layout_copy() first releases whatever the target holds.
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
        av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
        return false;

    if (!m_swr || frame->sample_rate != m_swrRate || frame->format != m_swrFormat ||
        layout.nb_channels != m_swrChannels) {
        if (m_swr) {
            // Keep what the old resampler still holds before replacing it.
            flushResampler(out);
            swr_free(&m_swr);
        }
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&m_swr, &mono, AV_SAMPLE_FMT_S16, kSampleRate, &layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(m_swr) < 0) {
            av_channel_layout_uninit(&layout);
            swr_free(&m_swr);
            return false;
        }
        m_swrRate = frame->sample_rate;
        m_swrFormat = frame->format;
        m_swrChannels = layout.nb_channels;
    }
    av_channel_layout_uninit(&layout);

    const int capacity = swr_get_out_samples(m_swr, frame->nb_samples);
    const size_t start = out.size();
    out.resize(start + std::max(capacity, 0));
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const int got =
        swr_convert(m_swr, &dst, capacity, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    out.resize(start + std::max(got, 0));
    return got >= 0;
}

bool AudioDecoder::flushResampler(std::vector<int16_t>& out)
{
    if (!m_swr)
        return false;
    const int capacity = swr_get_out_samples(m_swr, 0);
    if (capacity <= 0)
        return false;
    const size_t start = out.size();
    out.resize(start + capacity);
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const int got = swr_convert(m_swr, &dst, capacity, nullptr, 0);
    out.resize(start + std::max(got, 0));
    return got > 0;
}

bool AudioDecoder::read(std::vector<int16_t>& out)
{
    out.clear();
    if (!m_codec)
        return false;
    while (out.empty() && !m_finished) {
        const int rc = avcodec_receive_frame(m_codec, m_frame);
        if (rc == 0) {
            // A frame the resampler cannot take is skipped like any other damaged data.
            convert(m_frame, out);
            av_frame_unref(m_frame);
            continue;
        }
        // Once the input is over, anything but a frame means the decoder has nothing left.
        if (rc == AVERROR_EOF || m_inputEnded) {
            m_finished = true;
            flushResampler(out);
            break;
        }
        // The decoder wants input (or rejected damaged data): feed it the next packet.
        if (av_read_frame(m_format, m_packet) < 0) {
            m_inputEnded = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream)
            avcodec_send_packet(m_codec, m_packet); // a damaged packet is simply dropped
        av_packet_unref(m_packet);
    }
    m_delivered += static_cast<int64_t>(out.size());
    return !out.empty();
}

} // namespace engine
