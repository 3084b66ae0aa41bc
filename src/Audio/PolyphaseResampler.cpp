#include "Audio/PolyphaseResampler.h"

#include "Audio/AudioMemory.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace vantro {

namespace {

constexpr double stopBandAttenuationDecibels = 80;
constexpr double cutoffFraction = 0.925; // of the lower Nyquist frequency, at -6 dB
constexpr std::int64_t maximumPhaseCount = 1024;

// Zeroth-order modified Bessel function of the first kind, by its power series.
double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    const double quarterSquare = x * x / 4;
    for (int k = 1; k < 64; ++k) {
        term *= quarterSquare / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double sinc(double x)
{
    if (std::abs(x) < 1e-12)
        return 1;
    const double angle = std::numbers::pi * x;
    return std::sin(angle) / angle;
}

} // namespace

PolyphaseResampler::PolyphaseResampler(int inputRate, int outputRate)
{
    const std::int64_t divisor = std::gcd(inputRate, outputRate);
    m_upFactor = outputRate / divisor;
    m_downFactor = inputRate / divisor;
    // Rates without a small common grid share a table of 1024 phases; the nearest phase
    // below the exact instant is used, a timing error under 1/1024 of a sample.
    m_phaseCount = std::min(m_upFactor, maximumPhaseCount);

    const double nyquist = std::min(inputRate, outputRate) / 2.0;
    const double cutoff = cutoffFraction * nyquist; // Hz
    const double transition = 2 * (nyquist - cutoff); // Hz, centred on the cutoff
    // Kaiser's estimate of the length for the attenuation and transition width.
    const double normalisedTransition = 2 * std::numbers::pi * transition / inputRate;
    int taps = static_cast<int>(std::ceil((stopBandAttenuationDecibels - 8) / (2.285 * normalisedTransition)));
    taps += taps % 2;
    m_taps = std::max(taps, 4);
    m_halfTaps = m_taps / 2;
    const double beta = 0.1102 * (stopBandAttenuationDecibels - 8.7);
    const double windowNorm = besselI0(beta);
    const double relativeCutoff = 2 * cutoff / inputRate; // sinc argument per input sample

    m_coefficients.assign(static_cast<std::size_t>(m_phaseCount * m_taps), 0.0f);
    for (std::int64_t phase = 0; phase < m_phaseCount; ++phase) {
        const double fraction = static_cast<double>(phase) / static_cast<double>(m_phaseCount);
        float* row = m_coefficients.data() + phase * m_taps;
        double sum = 0;
        std::vector<double> values(static_cast<std::size_t>(m_taps));
        for (int j = 0; j < m_taps; ++j) {
            // Distance from the output instant to the input sample this tap weighs.
            const double distance = fraction + m_halfTaps - 1 - j;
            const double ratio = distance / m_halfTaps;
            const double window = ratio * ratio < 1 ? besselI0(beta * std::sqrt(1 - ratio * ratio)) / windowNorm : 0;
            values[static_cast<std::size_t>(j)] = relativeCutoff * sinc(relativeCutoff * distance) * window;
            sum += values[static_cast<std::size_t>(j)];
        }
        // Unity gain at DC for every phase, so a constant input stays exactly constant.
        for (int j = 0; j < m_taps; ++j)
            row[j] = static_cast<float>(values[static_cast<std::size_t>(j)] / sum);
    }

    // The samples before the first input are silence.
    m_history.reserve(static_cast<std::size_t>(m_taps) + 4096);
    m_history.assign(static_cast<std::size_t>(m_halfTaps - 1), 0.0f);
    m_firstIndex = -(m_halfTaps - 1);
}

PolyphaseResampler::~PolyphaseResampler()
{
    zeroAudioBytes(m_history.data(), m_history.size() * sizeof(float));
}

std::size_t PolyphaseResampler::maximumOutputFor(std::size_t inputCount) const
{
    return static_cast<std::size_t>(
               std::ceil(static_cast<double>(inputCount) * m_upFactor / static_cast<double>(m_downFactor)))
        + 2;
}

float PolyphaseResampler::filterAt(std::size_t phase, const float* samples) const
{
    const float* row = m_coefficients.data() + phase * static_cast<std::size_t>(m_taps);
    // Independent partial sums let the compiler keep several multiply-adds in flight.
    float sums[8] = {};
    int j = 0;
    for (; j + 8 <= m_taps; j += 8) {
        for (int k = 0; k < 8; ++k)
            sums[k] += row[j + k] * samples[j + k];
    }
    for (; j < m_taps; ++j)
        sums[0] += row[j] * samples[j];
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

void PolyphaseResampler::process(std::span<const float> input, std::vector<float>& output)
{
    reserveAudioBuffer(m_history, m_history.size() + input.size());
    m_history.insert(m_history.end(), input.begin(), input.end());
    const std::int64_t lastIndex = m_firstIndex + static_cast<std::int64_t>(m_history.size()) - 1;
    // An output at m_position (+ fraction) weighs inputs m_position - halfTaps + 1 ...
    // m_position + halfTaps.
    while (m_position + m_halfTaps <= lastIndex) {
        const std::int64_t start = m_position - m_halfTaps + 1 - m_firstIndex;
        const auto row = static_cast<std::size_t>(m_phase * m_phaseCount / m_upFactor);
        output.push_back(filterAt(row, m_history.data() + start));
        m_phase += m_downFactor;
        m_position += m_phase / m_upFactor;
        m_phase %= m_upFactor;
    }
    // Keep only what the next output still needs.
    const std::int64_t keepFrom = std::min(m_position - m_halfTaps + 1, lastIndex + 1);
    const std::int64_t drop = keepFrom - m_firstIndex;
    if (drop > 0) {
        const auto dropped = static_cast<std::size_t>(drop);
        const std::size_t kept = m_history.size() - dropped;
        std::move(m_history.begin() + static_cast<std::ptrdiff_t>(dropped), m_history.end(), m_history.begin());
        zeroAudioBytes(m_history.data() + kept, dropped * sizeof(float));
        m_history.resize(kept);
        m_firstIndex = keepFrom;
    }
}

} // namespace vantro
