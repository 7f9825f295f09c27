/*
 * Keeps the running peak of each 160-sample step across add calls, so a block may end in the
 * middle of a step. finish writes out any partial step and resets the count and peak.
 */
#include "peaks.h"

#include <algorithm>
#include <cstdlib>

namespace engine {

void PeakScanner::add(const int16_t* samples, size_t count, std::string& out)
{
    for (size_t i = 0; i < count; ++i) {
        m_peak = std::max(m_peak, std::abs(static_cast<int>(samples[i])));
        if (++m_count == StepSamples) {
            // E.g. a peak of 128 gives (128*255+32767)/32768 = 1.
            out.push_back(static_cast<char>(scale(m_peak)));
            m_count = 0;
            m_peak = 0;
        }
    }
}

void PeakScanner::finish(std::string& out)
{
    if (m_count > 0)
        out.push_back(static_cast<char>(scale(m_peak)));
    m_count = 0;
    m_peak = 0;
}

} // namespace engine
