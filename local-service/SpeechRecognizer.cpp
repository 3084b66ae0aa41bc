/*
 * Turns one block of raw PCM into text with a PocketSphinx decoder. The constructor builds the
 * configuration from three paths under the model directory, then the decoder from it, and throws
 * if either step yields null, so recognise() can rely on m_decoder. Each recognise() call opens an
 * utterance, feeds it the whole block, closes it and then asks for the hypothesis.
 */
#include "SpeechRecognizer.h"

#include <pocketsphinx.h>

#include <QDir>

#include <stdexcept>

namespace vantro {

QString SpeechRecognizer::defaultModelDirectory()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

void SpeechRecognizer::Deleter::operator()(ps_decoder_s* decoder) const
{
    ps_free(decoder);
}

void SpeechRecognizer::Deleter::operator()(cmd_ln_s* config) const
{
    cmd_ln_free_r(config);
}

SpeechRecognizer::SpeechRecognizer(const QString& modelDirectory)
{
    const QDir directory(modelDirectory);
    const QByteArray hmm = directory.filePath(QStringLiteral("en-us")).toLocal8Bit();
    const QByteArray lm = directory.filePath(QStringLiteral("en-us.lm.bin")).toLocal8Bit();
    const QByteArray dict = directory.filePath(QStringLiteral("cmudict-en-us.dict")).toLocal8Bit();
    // Its chatter about the model goes nowhere: the emulator's own output is the only log.
    m_config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
        "-dict", dict.constData(), "-samprate", "16000", "-cmn", "batch", "-logfn", "/dev/null", nullptr));
    if (!m_config)
        throw std::runtime_error("the speech model's configuration was refused");
    m_decoder.reset(ps_init(m_config.get()));
    if (!m_decoder)
        throw std::runtime_error("the speech model could not be loaded");
}

SpeechRecognizer::~SpeechRecognizer() = default;

QString SpeechRecognizer::recognise(const QByteArray& pcm)
{
    // Two bytes make a sample and an odd last byte is dropped: 5 bytes give 2 samples, 1 byte
    // gives none and an empty result.
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0 || ps_start_utt(m_decoder.get()) < 0)
        return {};
    ps_process_raw(
        m_decoder.get(), reinterpret_cast<const int16*>(pcm.constData()), size_t(samples), FALSE, TRUE);
    ps_end_utt(m_decoder.get());
    const char* hypothesis = ps_get_hyp(m_decoder.get(), nullptr);
    // The decoder owns the hypothesis text, so it is copied into a QString here; null means
    // nothing was recognised.
    return hypothesis ? QString::fromUtf8(hypothesis).trimmed() : QString();
}

} // namespace vantro
