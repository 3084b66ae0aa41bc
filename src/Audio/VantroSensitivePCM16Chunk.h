#pragma once

#include <QByteArray>

#include <mutex>

namespace vantro {

// A stretch of captured 16 kHz mono signed 16-bit little-endian PCM, shared between the
// audio source that made it and the consumer that reads it. Whoever reads the bytes copies
// what it needs and clears the chunk, under the chunk's lock; the source clears whatever is
// left when the recording ends, and a chunk clears itself when it is destroyed, so its
// bytes never outlive it.
class VantroSensitivePCM16Chunk {
public:
    // Takes over `bytes`, which is left empty.
    explicit VantroSensitivePCM16Chunk(QByteArray&& bytes);
    VantroSensitivePCM16Chunk(const VantroSensitivePCM16Chunk&) = delete;
    VantroSensitivePCM16Chunk& operator=(const VantroSensitivePCM16Chunk&) = delete;
    ~VantroSensitivePCM16Chunk();

    std::mutex& lock() const { return m_lock; }

    // The caller holds lock().
    const QByteArray& storageLocked() const { return m_storage; }
    // The caller holds lock(). Overwrites every byte with zeros, then leaves the storage
    // empty; an empty chunk stays empty.
    void clearLocked();

    // Takes the lock itself.
    bool isEmpty() const;

private:
    mutable std::mutex m_lock;
    QByteArray m_storage;
};

} // namespace vantro
