#include "TextOptimization/BuiltInTextOptimizationPrompt.h"

#include "Support/Unicode.h"
#include "TextOptimization/BuiltInTextOptimizationPromptError.h"
#include "TextOptimization/PromptManifestReadError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>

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

// The value as a 64-bit integer when the JSON number is exactly one.
std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // toInteger() falls back to its argument when the number is not a whole 64-bit value;
    // two different fall-backs tell the cases apart.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    if (first != second) {
        return std::nullopt;
    }
    return first;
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
    if (data.isEmpty() || data.size() > maximumManifestBytes) {
        refuse();
    }
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw PromptManifestReadError(PromptManifestReadError::Code::malformedJson);
    }
    if (!document.isObject()) {
        refuse();
    }
    const QJsonObject manifest = document.object();
    const QSet<QString> requiredKeys { QStringLiteral("version"), QStringLiteral("sha256"),
        QStringLiteral("utf8Bytes"), QStringLiteral("content") };
    const QStringList keys = manifest.keys();
    if (QSet<QString>(keys.begin(), keys.end()) != requiredKeys || keys.size() != requiredKeys.size()) {
        refuse();
    }
    const QJsonValue version = manifest.value(QStringLiteral("version"));
    const QJsonValue sha256 = manifest.value(QStringLiteral("sha256"));
    const QJsonValue content = manifest.value(QStringLiteral("content"));
    const std::optional<qint64> utf8Bytes = exactInteger(manifest.value(QStringLiteral("utf8Bytes")));
    if (!version.isString() || !sha256.isString() || !content.isString() || !utf8Bytes) {
        refuse();
    }
    const QString text = content.toString();
    if (version.toString() != requiredVersion || sha256.toString() != reference.digest
        || *utf8Bytes != reference.utf8Bytes || Unicode::utf8Length(text) != reference.utf8Bytes
        || Unicode::graphemeCount(text) != reference.characterCount || digest(text) != sha256.toString()
        || !isApprovedStructure(text, version.toString())) {
        refuse();
    }
    return { version.toString(), sha256.toString(), reference.utf8Bytes, text };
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
    if (Unicode::containsScalar(
            content, [](char32_t scalar) { return scalar != U'\n' && Unicode::isControlOrFormat(scalar); })) {
        return false;
    }
    const QStringList lines = content.split(QLatin1Char('\n'));
    if (lines.size() != requiredLineCount) {
        return false;
    }
    if (lines.first() != QStringLiteral("[prompt:") + version + QLatin1Char(']')) {
        return false;
    }
    for (const QString& line : lines) {
        if (Unicode::graphemeCount(line) > maximumLineCharacters) {
            return false;
        }
    }
    return true;
}

} // namespace vantro
