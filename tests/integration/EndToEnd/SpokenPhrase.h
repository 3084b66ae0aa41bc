#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantro::test {

// A short English phrase spoken by espeak-ng: the WAV file it wrote and the same speech
// as 16 kHz mono signed 16-bit little-endian PCM (resampled by sox).
struct SpokenPhrase {
    QString text;
    QString wavPath;
    QByteArray pcm;

    // Renders `text` into files in `directory`; an empty pcm (and the reason in `error`)
    // when espeak-ng or sox is missing or fails.
    static SpokenPhrase render(const QString& text, const QString& directory, QString* error);

    // The phrase's words, lower case.
    QStringList words() const;
    // Whether `transcript` holds at least one word of the phrase of four letters or more.
    bool sharesAWordWith(const QString& transcript) const;
};

} // namespace vantro::test
