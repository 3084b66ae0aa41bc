#pragma once

#include <cstddef>
#include <span>
#include <vector>

struct soxr;

namespace vantro {

struct LibsoxrFunctions;

// Streaming sample-rate conversion of a mono float stream between any two rates, through
// libsoxr at its high-quality setting (20-bit precision, pass band to 91 % of the lower
// Nyquist frequency, nothing above the output's Nyquist frequency folds back into the
// band). Samples before the first input count as silence; the filter holds back its
// look-ahead (a few milliseconds) until more input follows.
//
// libsoxr keeps a history of the input in buffers of its own that cannot be reached from
// here. Before they are freed the resampler pushes silence through them, so that what it
// releases holds zeros rather than speech.
class SoxrResampler {
public:
    // Throws std::runtime_error when libsoxr is missing or refuses the rates.
    SoxrResampler(int inputRate, int outputRate);
    SoxrResampler(const SoxrResampler&) = delete;
    SoxrResampler& operator=(const SoxrResampler&) = delete;
    ~SoxrResampler();

    // Resamples `input` and returns the output it makes available, held in `scratch` until
    // its next use. `scratch` keeps its size between calls and only grows (without leaving a
    // copy behind), so a buffer of the usual size costs no allocation and no clearing; what
    // lies past the returned output is stale.
    std::span<const float> process(std::span<const float> input, std::vector<float>& scratch);

    // Upper bound on the outputs one call of `inputCount` samples can produce.
    std::size_t maximumOutputFor(std::size_t inputCount) const;

private:
    void flushWithSilence();

    const LibsoxrFunctions* m_functions;
    soxr* m_soxr = nullptr;
    double m_ratio = 1; // output rate / input rate
    std::size_t m_largestInput = 0;
};

} // namespace vantro
