#pragma once

#include <QByteArray>
#include <QString>

namespace vantro::test {

// Whether audio played into the virtual microphone reached the service whole. Both sides
// are 16 kHz mono signed 16-bit PCM, but the road between them (the sound server's mixing,
// resampling and buffering, the application's own conversion) changes the samples and
// moves them by a few milliseconds, so the two are compared by their loudness every 10 ms:
// the played audio's first spoken half second and its last one are each looked for in the
// received audio, and must lie as far apart there as they were played. A lost start fails
// the first search; a frame lost (or repeated) anywhere between changes the distance by its
// 100 ms.
struct PcmComparison {
    qsizetype speechStart = -1; // the played audio's first spoken sample (-1: no speech)
    bool startFound = false;    // its first spoken half second is in the received audio
    bool endFound = false;      // and so is its last one
    double startSimilarity = 0; // how well they matched (1 is perfect)
    double endSimilarity = 0;
    qsizetype offset = 0;     // where played sample 0 sits in the received audio, in samples
    int spanDifferenceMs = 0; // received distance between the two minus played distance

    static PcmComparison compare(const QByteArray& played, const QByteArray& received);

    // The speech arrived from its first frame to its last, none missing or doubled.
    bool complete() const;
    QString describe() const;
};

} // namespace vantro::test
