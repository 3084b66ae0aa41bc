#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct ps_decoder_s;
struct cmd_ln_s;

namespace vantro {

// Real speech recognition for the loopback cloud service: PocketSphinx with the US English
// acoustic model, language model and dictionary that Debian installs. It decodes 16 kHz
// mono signed 16-bit little-endian PCM, one utterance at a time.
class SpeechRecognizer {
public:
    // The model directory Debian's pocketsphinx-en-us installs.
    static QString defaultModelDirectory();

    // Throws std::runtime_error when the model cannot be loaded.
    explicit SpeechRecognizer(const QString& modelDirectory = defaultModelDirectory());
    ~SpeechRecognizer();

    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    // Starts a new utterance, dropping whatever the last one held.
    void begin();
    // Feeds whole samples; an odd trailing byte waits for the next call.
    void feed(const QByteArray& pcm);
    // The best hypothesis so far (empty when nothing was recognised yet).
    QString partial();
    // Ends the utterance and returns its best hypothesis (empty when nothing was recognised).
    QString end();

private:
    struct Deleter {
        void operator()(ps_decoder_s* decoder) const;
        void operator()(cmd_ln_s* config) const;
    };
    std::unique_ptr<cmd_ln_s, Deleter> m_config;
    std::unique_ptr<ps_decoder_s, Deleter> m_decoder;
    QByteArray m_pending;
    bool m_inUtterance = false;
};

} // namespace vantro
