#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Turns 16 kHz mono samples into loudness steps: a byte for each 10 ms (160 samples), the
// highest absolute sample in it scaled to 0..255 and rounded up, so that any sound at all
// shows as at least 1 and only true silence as 0.
class PeakScanner
{
public:
    static constexpr int StepSamples = 160;

    // Appends to out a byte for each step the samples complete.
    void add(const int16_t* samples, size_t count, std::string& out);
    // Appends the last, shorter step when samples are left over.
    void finish(std::string& out);

    // The byte for a step whose highest absolute sample is peak (0..32768).
    static unsigned char scale(int peak)
    {
        return static_cast<unsigned char>((peak * 255 + 32767) / 32768);
    }

private:
    int m_count = 0; // samples in the step being filled
    int m_peak = 0;
};

} // namespace engine
