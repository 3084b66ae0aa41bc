#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantro {

// Band-limited sample-rate conversion of a mono float stream between any two integer
// rates. A Kaiser-windowed sinc low-pass (about 80 dB of stop-band rejection) cuts at
// 92.5 % of the lower Nyquist frequency, with its stop band starting at that Nyquist
// frequency, so nothing above the output's Nyquist frequency folds back into the band.
// The filter is linear-phase and centred on each output instant; samples before the
// first input count as silence, and the last half filter length of input only produces
// output once more input follows.
class PolyphaseResampler {
public:
    PolyphaseResampler(int inputRate, int outputRate);
    PolyphaseResampler(const PolyphaseResampler&) = delete;
    PolyphaseResampler& operator=(const PolyphaseResampler&) = delete;
    ~PolyphaseResampler();

    // Appends the output the new input makes available to `output`.
    void process(std::span<const float> input, std::vector<float>& output);

    // Upper bound on the outputs one call of `inputCount` samples can produce.
    std::size_t maximumOutputFor(std::size_t inputCount) const;

    int tapsPerPhase() const { return m_taps; }

private:
    float filterAt(std::size_t phase, const float* samples) const;

    std::int64_t m_upFactor = 1; // output rate / gcd
    std::int64_t m_downFactor = 1; // input rate / gcd
    std::int64_t m_phaseCount = 1; // rows of the coefficient table
    int m_taps = 0;
    int m_halfTaps = 0;
    std::vector<float> m_coefficients; // m_phaseCount rows of m_taps

    // Input history: m_history[0] is the input sample with absolute index m_firstIndex.
    std::vector<float> m_history;
    std::int64_t m_firstIndex = 0;
    // Position of the next output in input samples: m_position + m_phase / m_upFactor.
    std::int64_t m_position = 0;
    std::int64_t m_phase = 0;
};

} // namespace vantro
