/*
 * Gathers chunks of varying size in one buffer and cuts them into equal frames. Each append
 * returns the full frames and moves the rest to the front, where finish or discard later takes it.
 * Bytes behind the first m_size are kept zero.
 */
#include "Audio/PCMFrameAssembler.h"

#include "Domain/AudioFramePolicy.h"
#include "Support/SecureZero.h"

#include <cstring>

namespace vantro {

namespace {
constexpr qsizetype capacity = PCMFrameAssembler::frameSize + AudioFramePolicy::maximumFrameBytes;
}

PCMFrameAssembler::~PCMFrameAssembler()
{
    discard();
}

std::vector<QByteArray> PCMFrameAssembler::append(QByteArrayView chunk)
{
    AudioFramePolicy::validate(chunk);
    // Allocated on the first chunk only; discard resets the count but keeps the storage for reuse.
    if (m_pending.empty())
        m_pending.assign(static_cast<std::size_t>(capacity), 0);
    // Pending stays below one frame between calls, so a valid chunk always fits.
    std::memcpy(m_pending.data() + m_size, chunk.data(), static_cast<std::size_t>(chunk.size()));
    m_size += chunk.size();

    std::vector<QByteArray> frames;
    qsizetype offset = 0;
    // With 3000 bytes pending, a 6400-byte chunk makes 9400: two frames leave and 3000 bytes stay.
    while (m_size - offset >= frameSize) {
        frames.emplace_back(m_pending.data() + offset, frameSize);
        secureZero(m_pending.data() + offset, static_cast<std::size_t>(frameSize));
        offset += frameSize;
    }
    if (offset > 0) {
        const qsizetype rest = m_size - offset;
        std::memmove(m_pending.data(), m_pending.data() + offset, static_cast<std::size_t>(rest));
        // The move leaves old bytes behind the rest, so everything up to the former end is
        // cleared.
        secureZero(m_pending.data() + rest, static_cast<std::size_t>(m_size - rest));
        m_size = rest;
    }
    return frames;
}

QByteArray PCMFrameAssembler::finish()
{
    if (m_size == 0)
        return {};
    // The copy has to be made before discard zeroes these bytes.
    QByteArray remainder(m_pending.data(), m_size);
    discard();
    return remainder;
}

void PCMFrameAssembler::discard()
{
    secureZero(m_pending.data(), static_cast<std::size_t>(m_size));
    m_size = 0;
}

} // namespace vantro
