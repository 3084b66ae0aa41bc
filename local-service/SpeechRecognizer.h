#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct ps_decoder_s;
struct cmd_ln_s;

namespace vantro {

// Real speech recognition for the loopback cloud service: PocketSphinx with the US English
// acoustic model, language model and dictionary that Debian installs. It decodes 16 kHz
// mono signed 16-bit little-endian PCM, one whole utterance at a time (the normalisation
// is computed over the utterance itself, so nothing carries over between dictations).
class SpeechRecognizer {
public:
    // The model directory Debian's pocketsphinx-en-us installs.
    static QString defaultModelDirectory();

    // Throws std::runtime_error when the model cannot be loaded.
    explicit SpeechRecognizer(const QString& modelDirectory = defaultModelDirectory());
    ~SpeechRecognizer();

    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    // The best hypothesis for `pcm` as one whole utterance (empty when nothing was
    // recognised). Each call stands alone: the same audio always gives the same text.
    QString recognise(const QByteArray& pcm);

private:
    struct Deleter {
        void operator()(ps_decoder_s* decoder) const;
        void operator()(cmd_ln_s* config) const;
    };
    std::unique_ptr<cmd_ln_s, Deleter> m_config;
    std::unique_ptr<ps_decoder_s, Deleter> m_decoder;
};

} // namespace vantro
