#include "PcmComparison.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vantro::test {
namespace {

constexpr qsizetype hop = 160; // the envelope's step: 10 ms at 16 kHz
constexpr qsizetype markerHops = 50; // half a second of speech marks each end
// The same speech after the sound server's trip matches its markers at about 0.93 to 0.95;
// with its first 100 ms gone the start marker falls below 0.8.
constexpr double foundAbove = 0.88;
// The sound server moves samples by a few milliseconds; a lost frame moves them by 100.
constexpr int spanToleranceMs = 30;

std::vector<double> envelopeOf(const QByteArray& pcm)
{
    // The loudness every 10 ms: what survives resampling, fractional delays and the odd
    // sample the sound server moves, while the order of the sounds stays.
    const qsizetype samples = pcm.size() / 2;
    std::vector<double> envelope(size_t(samples / hop));
    for (size_t i = 0; i < envelope.size(); ++i) {
        double sum = 0;
        for (qsizetype k = 0; k < hop; ++k) {
            const double sample = qFromLittleEndian<qint16>(pcm.constData() + 2 * (qsizetype(i) * hop + k));
            sum += sample * sample;
        }
        envelope[i] = std::sqrt(sum / double(hop));
    }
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

// Where `marker` (n values) matches `in` best, and how well.
std::pair<qsizetype, double> bestMatch(const double* marker, qsizetype n, const std::vector<double>& in)
{
    qsizetype bestAt = 0;
    double best = 0;
    for (qsizetype at = 0; at + n <= qsizetype(in.size()); ++at) {
        const double s = similarity(marker, in.data() + at, n);
        if (s > best) {
            best = s;
            bestAt = at;
        }
    }
    return { bestAt, best };
}

} // namespace

PcmComparison PcmComparison::compare(const QByteArray& played, const QByteArray& received)
{
    PcmComparison result;
    const std::vector<double> source = envelopeOf(played);
    const std::vector<double> heard = envelopeOf(received);
    // Speech: louder than a tenth of the loudest moment.
    const double loudest = source.empty() ? 0 : *std::max_element(source.begin(), source.end());
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < qsizetype(source.size()); ++i) {
        if (loudest > 0 && source[size_t(i)] > loudest / 10) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    if (first < 0)
        return result;
    result.speechStart = first * hop;
    const qsizetype n = std::min(markerHops, last + 1 - first);
    const qsizetype endMarker = last + 1 - n;

    const auto [startAt, startSimilarity] = bestMatch(source.data() + first, n, heard);
    const auto [endAt, endSimilarity] = bestMatch(source.data() + endMarker, n, heard);
    result.startSimilarity = startSimilarity;
    result.endSimilarity = endSimilarity;
    result.startFound = startSimilarity >= foundAbove;
    result.endFound = endSimilarity >= foundAbove;
    result.offset = (startAt - first) * hop;
    result.spanDifferenceMs = int(((endAt - startAt) - (endMarker - first)) * 10);
    return result;
}

bool PcmComparison::complete() const
{
    return startFound && endFound && std::abs(spanDifferenceMs) <= spanToleranceMs;
}

QString PcmComparison::describe() const
{
    if (speechStart < 0)
        return QStringLiteral("the played audio holds no speech");
    return QStringLiteral("first spoken half second %1 (similarity %2), last one %3 (similarity %4), "
                          "their distance %5 ms off, played audio at received sample %6")
        .arg(startFound ? QStringLiteral("found") : QStringLiteral("missing"))
        .arg(startSimilarity, 0, 'f', 3)
        .arg(endFound ? QStringLiteral("found") : QStringLiteral("missing"))
        .arg(endSimilarity, 0, 'f', 3)
        .arg(spanDifferenceMs)
        .arg(offset);
}

} // namespace vantro::test
