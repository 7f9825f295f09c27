#pragma once

namespace engine {

// The one audio format inside the engine: mono signed 16-bit samples at the rate the
// acoustic model was trained on. The decoder resamples every input to it.
constexpr int kSampleRate = 16000;

// Samples per 10 ms frame, the step of the recognizer's front end.
constexpr int kFrameShift = kSampleRate / 100;

} // namespace engine
