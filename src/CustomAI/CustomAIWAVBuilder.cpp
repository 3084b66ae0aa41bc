/*
 * Checks the PCM length, writes the RIFF header field by field, then appends the samples.
 */
#include "CustomAI/CustomAIWAVBuilder.h"

#include "CustomAI/CustomAIPipelineError.h"

#include <QtEndian>

namespace vantro {

namespace {

// The argument's type picks the overload and so the field width, which is why callers spell out
// quint32 or quint16.
void appendLittleEndian(QByteArray& bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

void appendLittleEndian(QByteArray& bytes, quint16 value)
{
    char buffer[2];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 2);
}

} // namespace

QByteArray CustomAIWAVBuilder::build(const QByteArray& pcm16Mono)
{
    const qint64 length = pcm16Mono.size();
    // The upper bound keeps both 32-bit casts below from wrapping.
    if (length == 0 || length % 2 != 0 || length > maximumPCMBytes)
        throw CustomAIPipelineError(CustomAIPipelineError::Code::invalidAudio);
    QByteArray wav;
    wav.reserve(length + headerBytes);
    wav.append("RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes, hence 44 - 8 = 36; one second of audio
    // gives 32036.
    appendLittleEndian(wav, static_cast<quint32>(length + 36));
    wav.append("WAVE", 4);
    wav.append("fmt ", 4);
    // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    appendLittleEndian(wav, quint32 { 16 });
    appendLittleEndian(wav, quint16 { 1 }); // integer PCM
    appendLittleEndian(wav, quint16 { 1 }); // mono
    appendLittleEndian(wav, quint32 { 16000 });
    appendLittleEndian(wav, quint32 { 32000 }); // bytes per second
    appendLittleEndian(wav, quint16 { 2 }); // bytes per sample frame
    appendLittleEndian(wav, quint16 { 16 }); // bits per sample
    wav.append("data", 4);
    appendLittleEndian(wav, static_cast<quint32>(length));
    wav.append(pcm16Mono);
    return wav;
}

} // namespace vantro
