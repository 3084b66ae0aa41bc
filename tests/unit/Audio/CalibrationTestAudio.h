#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <vector>

namespace vantro::test {

// 16 kHz mono signed 16-bit little-endian PCM built from sample values.
inline QByteArray pcm(const std::vector<qint16>& samples)
{
    QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], bytes.data() + i * 2);
    return bytes;
}

// One 20 ms window (320 samples) of a constant value.
inline QByteArray constantWindow(qint16 value)
{
    return pcm(std::vector<qint16>(320, value));
}

// One 20 ms window of a sine starting at phase 0, each sample rounded to the nearest integer.
inline QByteArray sineWindow(double frequency, double amplitude)
{
    std::vector<qint16> samples(320);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<qint16>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / 16000.0)));
    return pcm(samples);
}

inline QByteArray repeated(const QByteArray& window, int count)
{
    QByteArray bytes;
    bytes.reserve(window.size() * count);
    for (int i = 0; i < count; ++i)
        bytes += window;
    return bytes;
}

// The level a window of constant value `value` measures: 20 log10(|value| / 32768).
inline double constantLevel(double value)
{
    return 20 * std::log10(std::abs(value) / 32768.0);
}

} // namespace vantro::test
