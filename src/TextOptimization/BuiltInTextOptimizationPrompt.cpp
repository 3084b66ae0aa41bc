/*
 * Reads a JSON manifest and returns its prompt only when the content matches the reference values
 * and a fixed layout. The function from resourceLoader() fetches the bytes and passes them to
 * load(), which parses them, extracts four fields and then compares them. Unreadable bytes, or
 * bytes the parser rejects, surface as PromptManifestReadError; a missing resource or a broken
 * rule surfaces as BuiltInTextOptimizationPromptError. No result is kept, so each call of the
 * loader repeats the whole check.
 */
#include "TextOptimization/BuiltInTextOptimizationPrompt.h"

#include "Support/JsonReader.h"
#include "Support/Unicode.h"
#include "TextOptimization/BuiltInTextOptimizationPromptError.h"
#include "TextOptimization/PromptManifestReadError.h"

#include <QCryptographicHash>
#include <QFile>

namespace vantro {
namespace {

// Computed from the content of resources/DefaultPrompt-v5.json; a test checks that the
// shipped manifest passes, so changing the text means changing these three together.
const QString approvedDigest
    = QStringLiteral("1fd907d5333d4be46f6696e6569f6992ba7ba13ef7f33cfed814430953491aea");
constexpr qint64 approvedUtf8Bytes = 2426;
constexpr qint64 approvedCharacterCount = 2284;

[[noreturn]] void refuse()
{
    throw BuiltInTextOptimizationPromptError(BuiltInTextOptimizationPromptError::Code::invalidManifest);
}

} // namespace

BuiltInTextOptimizationPrompt::ReferenceValues BuiltInTextOptimizationPrompt::builtInReferenceValues()
{
    return { approvedDigest, approvedUtf8Bytes, approvedCharacterCount };
}

TextOptimizationPrompt BuiltInTextOptimizationPrompt::load(const QByteArray& data)
{
    return load(data, builtInReferenceValues());
}

TextOptimizationPrompt BuiltInTextOptimizationPrompt::load(
    const QByteArray& data, const ReferenceValues& reference)
{
    // Checked before parsing, so empty input counts as invalidManifest, not malformedJson. 4096
    // bytes still pass; 4097 do not.
    if (data.isEmpty() || data.size() > maximumManifestBytes) {
        refuse();
    }
    // The strict reader: one JSON value and nothing after it, no key given twice.
    const JsonDecoder root = [&data] {
        try {
            return JsonReader::read(data, maximumManifestBytes);
        } catch (const JsonDecodingError&) {
            throw PromptManifestReadError(PromptManifestReadError::Code::malformedJson);
        }
    }();
    QString version;
    QString sha256;
    qint64 utf8Bytes = 0;
    QString text;
    try {
        const JsonKeyedContainer manifest = root.keyedContainer();
        version = manifest.decodeString(QStringLiteral("version"));
        sha256 = manifest.decodeString(QStringLiteral("sha256"));
        utf8Bytes = manifest.decodeInteger(QStringLiteral("utf8Bytes"));
        text = manifest.decodeString(QStringLiteral("content"));
        manifest.rejectUndeclaredKeys({ u"version", u"sha256", u"utf8Bytes", u"content" });
    } catch (const JsonDecodingError&) {
        refuse();
    }
    // The manifest's own claims are compared first, then the same figures are measured on the
    // text, so a manifest that merely states the right digest and size is refused. The grapheme
    // count has no manifest field and is only measured. The digest comparison is case-sensitive:
    // upper-case hex fails.
    if (version != requiredVersion || sha256 != reference.digest || utf8Bytes != reference.utf8Bytes
        || Unicode::utf8Length(text) != reference.utf8Bytes
        || Unicode::graphemeCount(text) != reference.characterCount || digest(text) != sha256
        || !isApprovedStructure(text, version)) {
        refuse();
    }
    return { version, sha256, reference.utf8Bytes, text };
}

TextOptimizationPromptLoader BuiltInTextOptimizationPrompt::resourceLoader(QString resourcePath)
{
    return [resourcePath = std::move(resourcePath)]() -> TextOptimizationPrompt {
        QFile resource(resourcePath);
        if (!resource.exists()) {
            throw BuiltInTextOptimizationPromptError(
                BuiltInTextOptimizationPromptError::Code::missingResource);
        }
        if (!resource.open(QIODevice::ReadOnly)) {
            throw PromptManifestReadError(PromptManifestReadError::Code::unreadable);
        }
        // One byte beyond the manifest limit is enough for load() to refuse the size.
        const QByteArray data = resource.read(maximumManifestBytes + 1);
        // A failed read can return short or empty data; without this check load() would report it
        // as invalidManifest instead of unreadable.
        if (resource.error() != QFileDevice::NoError) {
            throw PromptManifestReadError(PromptManifestReadError::Code::unreadable);
        }
        return load(data);
    };
}

QString BuiltInTextOptimizationPrompt::digest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool BuiltInTextOptimizationPrompt::isApprovedStructure(const QString& content, const QString& version)
{
    if (content.contains(QChar(u'\r'))) {
        return false;
    }
    // Tabs are refused too, being Cc, and so are invisible Cf characters such as a zero-width
    // space.
    if (Unicode::containsScalar(
            content, [](char32_t scalar) { return scalar != U'\n' && Unicode::isControlOrFormat(scalar); })) {
        return false;
    }
    const QStringList lines = content.split(QLatin1Char('\n'));
    // split() keeps empty parts, so 25 lines means exactly 24 line feeds; a final line feed would
    // add an empty 26th line and fail.
    if (lines.size() != requiredLineCount) {
        return false;
    }
    if (lines.first() != QStringLiteral("[prompt:") + version + QLatin1Char(']')) {
        return false;
    }
    // The limit is inclusive and counts graphemes: "e" followed by U+0301 uses one of the 512.
    for (const QString& line : lines) {
        if (Unicode::graphemeCount(line) > maximumLineCharacters) {
            return false;
        }
    }
    return true;
}

} // namespace vantro
