#include "PcmComparison.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantro::test {
namespace {

constexpr qsizetype frameSamples = 1600; // 100 ms at 16 kHz
constexpr qsizetype locatorSamples = 3 * frameSamples;
constexpr qsizetype decimation = 4;
// Normalised correlation above which two stretches of speech count as the same audio; the
// sound server's resampling keeps real matches well above it, speech against other speech
// or silence stays far below.
constexpr double sameAudio = 0.7;

std::vector<float> samplesOf(const QByteArray& pcm)
{
    std::vector<float> samples(size_t(pcm.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(qFromLittleEndian<qint16>(pcm.constData() + 2 * i));
    return samples;
}

double rms(const float* samples, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / double(count)) : 0;
}

// Normalised correlation of a[0..n) with b[0..n): 1 for the same shape at any loudness.
double similarity(const float* a, const float* b, qsizetype n)
{
    double ab = 0, aa = 0, bb = 0;
    for (qsizetype i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

std::vector<float> decimated(const float* samples, qsizetype count)
{
    std::vector<float> out(size_t(count / decimation));
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (qsizetype k = 0; k < decimation; ++k)
            sum += samples[qsizetype(i) * decimation + k];
        out[i] = sum / float(decimation);
    }
    return out;
}

} // namespace

PcmComparison PcmComparison::compare(const QByteArray& played, const QByteArray& received)
{
    PcmComparison result;
    const std::vector<float> source = samplesOf(played);
    const std::vector<float> heard = samplesOf(received);
    const qsizetype frames = qsizetype(source.size()) / frameSamples;

    // Speech: frames louder than a tenth of the loudest one.
    double loudest = 0;
    for (qsizetype f = 0; f < frames; ++f)
        loudest = std::max(loudest, rms(source.data() + f * frameSamples, frameSamples));
    std::vector<bool> spoken(size_t(frames), false);
    qsizetype firstSpoken = -1;
    for (qsizetype f = 0; f < frames; ++f) {
        spoken[size_t(f)] = loudest > 0 && rms(source.data() + f * frameSamples, frameSamples) > loudest / 10;
        if (spoken[size_t(f)] && firstSpoken < 0)
            firstSpoken = f;
        result.spokenFrames += spoken[size_t(f)] ? 1 : 0;
    }
    result.firstSpokenFrame = int(firstSpoken);
    const qsizetype locatorStart = firstSpoken * frameSamples;
    if (firstSpoken < 0 || locatorStart + locatorSamples > qsizetype(source.size())
        || qsizetype(heard.size()) < locatorSamples)
        return result;

    // Coarse search on a quarter of the samples, then the exact lag around the best one.
    const std::vector<float> locator = decimated(source.data() + locatorStart, locatorSamples);
    const std::vector<float> coarse = decimated(heard.data(), qsizetype(heard.size()));
    qsizetype bestCoarse = 0;
    double best = -1;
    for (qsizetype lag = 0; lag + qsizetype(locator.size()) <= qsizetype(coarse.size()); ++lag) {
        const double s = similarity(locator.data(), coarse.data() + lag, qsizetype(locator.size()));
        if (s > best) {
            best = s;
            bestCoarse = lag;
        }
    }
    qsizetype bestLag = bestCoarse * decimation;
    best = -1;
    for (qsizetype lag = std::max<qsizetype>(0, bestCoarse * decimation - 2 * decimation);
         lag <= bestCoarse * decimation + 2 * decimation && lag + locatorSamples <= qsizetype(heard.size());
         ++lag) {
        const double s = similarity(source.data() + locatorStart, heard.data() + lag, locatorSamples);
        if (s > best) {
            best = s;
            bestLag = lag;
        }
    }
    result.locatedSimilarity = best;
    result.located = best >= sameAudio;
    result.offset = bestLag - locatorStart;
    if (!result.located)
        return result;

    for (qsizetype f = firstSpoken; f < frames; ++f) {
        if (!spoken[size_t(f)])
            continue;
        const qsizetype at = result.offset + f * frameSamples;
        const bool inside = at >= 0 && at + frameSamples <= qsizetype(heard.size());
        if (inside
            && similarity(source.data() + f * frameSamples, heard.data() + at, frameSamples) >= sameAudio) {
            ++result.matchedFrames;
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
