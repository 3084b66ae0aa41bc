#include "PcmComparison.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantro::test {
namespace {

constexpr qsizetype hop = 160; // the envelope's step: 10 ms at 16 kHz
constexpr qsizetype hopsPerFrame = 10; // 100 ms frames
constexpr qsizetype locatorHops = 50; // the first 500 ms of speech find the start
// How far the two may drift apart between neighbouring frames: the sound server's buffers
// move single samples by a few milliseconds, a lost frame moves everything by 100 ms.
constexpr qsizetype driftHops = 3;
// Similarity of envelopes above which two stretches count as the same audio: the same
// speech after the sound server's trip stays near 1, a stretch with 100 ms missing or
// shifted falls well below.
constexpr double locatedAbove = 0.9;
constexpr double matchedAbove = 0.85;

std::vector<double> samplesOf(const QByteArray& pcm)
{
    std::vector<double> samples(size_t(pcm.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = double(qFromLittleEndian<qint16>(pcm.constData() + 2 * i));
    return samples;
}

double rms(const std::vector<double>& samples, qsizetype from, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = from; i < from + count; ++i)
        sum += samples[size_t(i)] * samples[size_t(i)];
    return count > 0 ? std::sqrt(sum / double(count)) : 0;
}

// The loudness every 10 ms: what survives resampling, fractional delays and the odd
// sample the sound server moves, while the order of the sounds stays.
std::vector<double> envelopeOf(const std::vector<double>& samples)
{
    std::vector<double> envelope(samples.size() / size_t(hop));
    for (size_t i = 0; i < envelope.size(); ++i)
        envelope[i] = rms(samples, qsizetype(i) * hop, hop);
    return envelope;
}

// Correlation of a[0..n) and b[0..n) after removing their means: 1 for the same shape at
// any loudness.
double similarity(const double* a, const double* b, qsizetype n)
{
    double meanA = 0, meanB = 0;
    for (qsizetype i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= double(n);
    meanB /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (qsizetype i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

} // namespace

PcmComparison PcmComparison::compare(const QByteArray& played, const QByteArray& received)
{
    PcmComparison result;
    const std::vector<double> source = samplesOf(played);
    const std::vector<double> played10ms = envelopeOf(source);
    const std::vector<double> heard10ms = envelopeOf(samplesOf(received));
    const qsizetype frames = qsizetype(played10ms.size()) / hopsPerFrame;

    // Speech: frames louder than a tenth of the loudest one.
    double loudest = 0;
    for (qsizetype f = 0; f < frames; ++f)
        loudest = std::max(loudest, rms(source, f * hopsPerFrame * hop, hopsPerFrame * hop));
    std::vector<bool> spoken(size_t(frames), false);
    for (qsizetype f = 0; f < frames; ++f) {
        spoken[size_t(f)] = loudest > 0 && rms(source, f * hopsPerFrame * hop, hopsPerFrame * hop) > loudest / 10;
        if (spoken[size_t(f)] && result.firstSpokenFrame < 0)
            result.firstSpokenFrame = int(f);
        result.spokenFrames += spoken[size_t(f)] ? 1 : 0;
    }
    if (result.firstSpokenFrame < 0)
        return result;

    // Where the first half second of speech sits in what was heard.
    const qsizetype locatorStart = result.firstSpokenFrame * hopsPerFrame;
    const qsizetype locator = std::min(locatorHops, qsizetype(played10ms.size()) - locatorStart);
    qsizetype bestLag = 0;
    double best = -1;
    for (qsizetype lag = 0; lag + locator <= qsizetype(heard10ms.size()); ++lag) {
        const double s = similarity(played10ms.data() + locatorStart, heard10ms.data() + lag, locator);
        if (s > best) {
            best = s;
            bestLag = lag;
        }
    }
    result.locatedSimilarity = std::max(best, 0.0);
    result.located = best >= locatedAbove;
    qsizetype offsetHops = bestLag - locatorStart;
    result.offset = offsetHops * hop;
    if (!result.located)
        return result;

    // Each spoken frame with 100 ms on either side, where the drift so far puts it.
    for (qsizetype f = result.firstSpokenFrame; f < frames; ++f) {
        if (!spoken[size_t(f)])
            continue;
        const qsizetype from = std::max<qsizetype>(0, (f - 1) * hopsPerFrame);
        const qsizetype to = std::min<qsizetype>(qsizetype(played10ms.size()), (f + 2) * hopsPerFrame);
        double frameBest = -1;
        qsizetype frameDrift = 0;
        for (qsizetype drift = -driftHops; drift <= driftHops; ++drift) {
            const qsizetype at = offsetHops + from + drift;
            if (at < 0 || at + (to - from) > qsizetype(heard10ms.size()))
                continue;
            const double s = similarity(played10ms.data() + from, heard10ms.data() + at, to - from);
            if (s > frameBest) {
                frameBest = s;
                frameDrift = drift;
            }
        }
        if (frameBest >= matchedAbove) {
            ++result.matchedFrames;
            offsetHops += frameDrift;
        } else if (result.firstMissingFrame < 0) {
            result.firstMissingFrame = int(f);
        }
    }
    return result;
}

QString PcmComparison::describe() const
{
    if (!located)
        return QStringLiteral("the first spoken frames are not in the received audio (best similarity %1)")
            .arg(locatedSimilarity, 0, 'f', 2);
    return QStringLiteral("%1 of %2 spoken frames arrived in step (played audio starts at received "
                          "sample %3, first missing frame %4)")
        .arg(matchedFrames)
        .arg(spokenFrames)
        .arg(offset)
        .arg(firstMissingFrame);
}

} // namespace vantro::test
