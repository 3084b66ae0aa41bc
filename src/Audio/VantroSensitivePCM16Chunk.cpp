#include "Audio/VantroSensitivePCM16Chunk.h"

#include "Support/SecureZero.h"

namespace vantro {

VantroSensitivePCM16Chunk::VantroSensitivePCM16Chunk(QByteArray&& bytes)
    : m_storage(std::move(bytes))
{
    bytes = QByteArray();
}

VantroSensitivePCM16Chunk::~VantroSensitivePCM16Chunk()
{
    std::lock_guard guard(m_lock);
    clearLocked();
}

void VantroSensitivePCM16Chunk::clearLocked()
{
    if (m_storage.isEmpty())
        return;
    // data() would detach a shared buffer and zero a private copy; the chunk owns its bytes
    // alone, since the constructor took them over.
    secureZero(m_storage.data(), static_cast<std::size_t>(m_storage.size()));
    m_storage = QByteArray();
}

bool VantroSensitivePCM16Chunk::isEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_storage.isEmpty();
}

} // namespace vantro
