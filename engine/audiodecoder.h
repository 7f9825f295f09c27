#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace engine {

// What a glance into a media file tells, without decoding it.
struct MediaFacts
{
    bool readable = false; // FFmpeg can open it and find its streams
    double seconds = -1;   // its length, -1 when it does not say
    int audioStreams = 0;  // streams of sound with a known rate and layout
};

// Opens a regular file's container and reads its stream information, as the decoder would.
MediaFacts probeMedia(const std::string& path);

// Streams one audio stream of a media file as 16 kHz mono signed 16-bit samples, one decoded
// frame at a time, so that memory stays small whatever the file's length. Of several audio
// streams it takes the one a player would play, the one marked as the default, unless that
// one is silent and another has sound: then the first with sound; else FFmpeg's best.
class AudioDecoder
{
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens a regular file and its audio stream; on failure says why in *error.
    bool open(const std::string& path, std::string* error);

    // Which audio stream was taken and why, such as "audio stream 2 of 2 (the first with
    // sound)"; empty when the file has only one.
    const std::string& streamChoice() const { return m_streamChoice; }

    // Replaces out with the next block of samples; false once the stream is exhausted.
    bool read(std::vector<int16_t>& out);

    // The container's duration in seconds, or 0 when it does not say.
    double duration() const { return m_duration; }

    // How far reading has come, from 0 to 1: samples delivered over the duration, or bytes
    // read over the file size when the duration is unknown.
    double progress() const;

    int64_t samplesDelivered() const { return m_delivered; }

private:
    bool openFormat(const std::string& path, std::string* error);
    int chooseStream(const std::string& path, std::string* error);
    bool openStream(int index, const std::string& path, std::string* error);
    static bool hasSound(const std::string& path, int index);
    bool convert(const AVFrame* frame, std::vector<int16_t>& out);
    bool flushResampler(std::vector<int16_t>& out);

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    double m_duration = 0;
    int64_t m_delivered = 0;
    bool m_inputEnded = false;
    bool m_finished = false;
    // The input layout the resampler was set up for; a change mid-stream rebuilds it.
    int m_swrRate = 0;
    int m_swrFormat = -1;
    int m_swrChannels = 0;
    std::string m_streamChoice;
};

} // namespace engine
