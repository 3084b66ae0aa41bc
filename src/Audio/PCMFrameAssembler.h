#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <span>
#include <vector>

namespace vantro {

// Cuts a stream of converted PCM chunks into frames of exactly 3200 bytes (100 ms of
// 16 kHz mono 16-bit audio). Bytes leave the pending buffer only after they have been
// overwritten with zeros.
class PCMFrameAssembler {
public:
    static constexpr qsizetype frameSize = 3200;

    PCMFrameAssembler() = default;
    PCMFrameAssembler(const PCMFrameAssembler&) = delete;
    PCMFrameAssembler& operator=(const PCMFrameAssembler&) = delete;
    PCMFrameAssembler(PCMFrameAssembler&&) = default;
    PCMFrameAssembler& operator=(PCMFrameAssembler&&) = default;
    ~PCMFrameAssembler();

    // Validates `chunk` against the audio-frame policy (its error is thrown and nothing is
    // kept), appends it and returns every complete frame now available, in order.
    std::vector<QByteArray> append(QByteArrayView chunk);

    // The remainder as one last buffer (2 to 3198 bytes), or an empty buffer when nothing
    // is pending. Leaves the assembler empty.
    QByteArray finish();

    // Drops everything pending.
    void discard();

    qsizetype pendingSize() const { return m_size; }

    // The whole backing store, pending bytes first; lets tests check that nothing but the
    // pending bytes is left in memory.
    std::span<const char> storage() const { return m_pending; }

private:
    // Fixed storage: a frame plus one chunk of at most 6400 bytes always fits, so the
    // buffer never reallocates and leaves no stale copy behind.
    std::vector<char> m_pending;
    qsizetype m_size = 0;
};

} // namespace vantro
