#include "Audio/SoxrResampler.h"

#include "Audio/LibsoxrFunctions.h"
#include "Support/SecureZero.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vantro {

SoxrResampler::SoxrResampler(int inputRate, int outputRate)
    : m_functions(LibsoxrFunctions::get())
    , m_ratio(static_cast<double>(outputRate) / inputRate)
{
    if (m_functions == nullptr)
        throw std::runtime_error("the resampler's library is missing");
    const soxr_io_spec_t io = m_functions->soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = m_functions->soxr_quality_spec(SOXR_HQ, 0);
    // One thread: the conversion runs on the audio thread, buffer by buffer.
    const soxr_runtime_spec_t runtime = m_functions->soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_soxr = m_functions->soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error != nullptr || m_soxr == nullptr) {
        m_functions->soxr_delete(m_soxr);
        throw std::runtime_error("the resampler refused the rates");
    }
}

SoxrResampler::~SoxrResampler()
{
    flushWithSilence();
    m_functions->soxr_delete(m_soxr);
}

std::size_t SoxrResampler::maximumOutputFor(std::size_t inputCount) const
{
    // The filter may release what it held back from earlier calls as well: allow for a
    // generous look-ahead on top of the exact ratio.
    return static_cast<std::size_t>(std::ceil(static_cast<double>(inputCount) * m_ratio)) + 1024;
}

std::span<const float> SoxrResampler::process(std::span<const float> input, std::vector<float>& scratch)
{
    m_largestInput = std::max(m_largestInput, input.size());
    // A null input would tell libsoxr the stream has ended.
    static const float none = 0;
    const float* in = input.empty() ? &none : input.data();
    std::size_t remaining = input.size();
    std::size_t filled = 0;
    while (true) {
        const std::size_t room = maximumOutputFor(remaining);
        if (scratch.size() < filled + room) {
            secureReserve(scratch, filled + room);
            scratch.resize(scratch.capacity());
        }
        std::size_t used = 0;
        std::size_t produced = 0;
        const soxr_error_t error = m_functions->soxr_process(
            m_soxr, in, remaining, &used, scratch.data() + filled, room, &produced);
        if (error != nullptr)
            throw std::runtime_error("the resampler failed");
        filled += produced;
        in += used;
        remaining -= used;
        // Done once every input sample was taken and the output did not fill the room
        // (a full output may mean more is ready).
        if (remaining == 0 && produced < room)
            break;
        if (used == 0 && produced == 0)
            break;
    }
    return { scratch.data(), filled };
}

void SoxrResampler::flushWithSilence()
{
    if (m_soxr == nullptr)
        return;
    // Silence of the largest buffer seen, several times over, runs through every buffer the
    // filter keeps; its output is discarded.
    const std::vector<float> silence(std::max<std::size_t>(m_largestInput, 4096), 0.0f);
    std::vector<float> discarded(maximumOutputFor(silence.size()));
    for (int pass = 0; pass < 4; ++pass) {
        std::size_t used = 0;
        std::size_t produced = 0;
        m_functions->soxr_process(
            m_soxr, silence.data(), silence.size(), &used, discarded.data(), discarded.size(), &produced);
    }
    secureZero(discarded.data(), discarded.size() * sizeof(float));
}

} // namespace vantro
