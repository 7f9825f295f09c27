/*
 * Adds uniform noise in [-kAmplitude, kAmplitude] to each sample, with a linear congruential state
 * kept across calls so that block boundaries don't change the noise.
 */
#include "noisefloor.h"

#include <algorithm>

namespace engine {

void NoiseFloor::apply(int16_t* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        m_state = m_state * 1664525u + 1013904223u;
        const int noise = static_cast<int>((m_state >> 16) % (2 * kAmplitude + 1)) - kAmplitude;
        samples[i] = static_cast<int16_t>(std::clamp(samples[i] + noise, -32768, 32767));
    }
}

} // namespace engine
