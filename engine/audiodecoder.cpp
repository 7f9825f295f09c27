#include "audiodecoder.h"

#include "audioformat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace engine {

namespace {

std::string errorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

} // namespace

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
    const AVCodec* codec = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_stream == AVERROR_STREAM_NOT_FOUND) {
        *error = "no audio stream in " + path;
        return false;
    }
    if (m_stream < 0 || !codec) {
        *error = "no decoder for the audio of " + path;
        return false;
    }
    const AVStream* stream = m_format->streams[m_stream];
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (static_cast<int>(i) != m_stream)
            m_format->streams[i]->discard = AVDISCARD_ALL;

    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) {
        *error = "cannot set up the audio decoder for " + path;
        return false;
    }
    rc = avcodec_open2(m_codec, codec, nullptr);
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
