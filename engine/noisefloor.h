#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Gives the audio the faint noise floor of a real recording. Screen recordings, edited
// podcasts, muted passages and synthesised speech hold stretches of exact zeros; on those the
// voice-activity detector learns a noise level of nothing, and the recognizer's cepstral mean
// is dragged far below anything its acoustic model was trained on. White noise of about
// -79 dBFS (uniform in [-6, 6], as quiet as the floor of a good microphone) is added to every
// sample: a recording's own floor is far louder and hides it, and speech that falls to exact
// zero between words gets the same floor as the pauses around it. Filling only the runs of
// zeros was tried too and recovered few of the words lost, because the quietest parts of the
// speech itself then still sit on nothing; cutting the runs out of the audio the recognizer
// sees did no better.
class NoiseFloor
{
public:
    static constexpr int kAmplitude = 6;

    // Adds the noise to the next samples of the stream, in place. The noise depends only on
    // the position in the stream, not on how the stream is cut into blocks.
    void apply(int16_t* samples, size_t count);

private:
    uint32_t m_state = 0x2545f491u;
};

} // namespace engine
