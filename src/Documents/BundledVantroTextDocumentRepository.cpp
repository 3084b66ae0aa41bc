/*
 * Finds the resource file for a kind and language, reads it whole under a size cap, decodes it as
 * UTF-8 and hands the text to the parser. Each check throws before the next step, so the parser
 * only sees text that was read and decoded without error.
 */
#include "Documents/BundledVantroTextDocumentRepository.h"

#include "Documents/VantroTextDocumentError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace vantro {

QString BundledVantroTextDocumentRepository::resourceName(
    VantroTextDocumentKind kind, VantroLanguage language)
{
    return QStringLiteral("vantro-") + rawValue(kind) + u'-' + rawValue(language);
}

VantroTextDocument BundledVantroTextDocumentRepository::document(
    VantroTextDocumentKind kind, VantroLanguage language) const
{
    const QString name = resourceName(kind, language);
    const QString path = QDir(bundle).filePath(name + QStringLiteral(".md"));
    if (!QFileInfo(path).isFile())
        throw VantroTextDocumentError(VantroTextDocumentError::Code::resourceMissing);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumDocumentBytes)
        throw VantroTextDocumentError(VantroTextDocumentError::Code::unreadableResource);
    // One byte more than the limit is requested, so a file that outgrew the size check still shows
    // itself: 1,048,577 bytes read means refusal.
    const QByteArray bytes = file.read(maximumDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maximumDocumentBytes)
        throw VantroTextDocumentError(VantroTextDocumentError::Code::unreadableResource);

    // Stateless makes a multi-byte character cut off at the end count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw VantroTextDocumentError(VantroTextDocumentError::Code::unreadableResource);
    return parser.parse(kind, language, text);
}

} // namespace vantro
