#pragma once

#include <QByteArray>
#include <QString>

namespace vantro::test {

// Whether audio played into the virtual microphone reached the service whole. Both sides
// are 16 kHz mono signed 16-bit PCM, but the road between them (the sound server's mixing,
// resampling and buffering, the application's own conversion) changes the samples and
// moves them by a few milliseconds, so the two are compared by their loudness every 10 ms:
// the first spoken half second of the played audio locates it in the received audio, and
// then every spoken 100 ms frame of the played audio (with its neighbours) must match the
// received audio in step, allowing a few milliseconds of drift. A frame lost anywhere, at
// the start above all, leaves the later ones out of step or missing.
struct PcmComparison {
    bool located = false;      // the first spoken frames were found in the received audio
    qsizetype offset = 0;      // where played sample 0 sits in the received audio, in samples
    double locatedSimilarity = 0; // how well the first spoken frames matched (1 is perfect)
    int firstSpokenFrame = -1; // the played audio's first 100 ms frame that holds speech
    int spokenFrames = 0;      // 100 ms frames of the played audio that hold speech
    int matchedFrames = 0;     // of those, the ones found in step in the received audio
    int firstMissingFrame = -1; // the first spoken frame not found, or -1

    static PcmComparison compare(const QByteArray& played, const QByteArray& received);

    // Every spoken frame arrived, in step.
    bool complete() const { return located && spokenFrames > 0 && matchedFrames == spokenFrames; }
    QString describe() const;
};

} // namespace vantro::test
