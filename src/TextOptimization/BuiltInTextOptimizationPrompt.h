#pragma once

#include "TextOptimization/TextOptimizationPrompt.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace vantro {

// Takes nothing and returns the prompt, or throws.
using TextOptimizationPromptLoader = std::function<TextOptimizationPrompt()>;

// Verifies the prompt manifest that ships among the resources: it must be exactly the
// approved prompt, proven by a built-in digest, byte count and character count, and it
// must have the approved shape. Nothing falls back to another prompt.
class BuiltInTextOptimizationPrompt {
public:
    BuiltInTextOptimizationPrompt() = delete;

    static inline const QString requiredVersion = QStringLiteral("vantro-smart-organize-multilingual-v5");
    static inline const QString defaultResourcePath = QStringLiteral(":/DefaultPrompt-v5.json");
    static constexpr qsizetype maximumManifestBytes = 4096;
    static constexpr qsizetype requiredLineCount = 25;
    static constexpr qsizetype maximumLineCharacters = 512;

    // The integrity values a manifest's content must match.
    struct ReferenceValues {
        QString digest; // lower-case hexadecimal SHA-256 of the content's UTF-8 bytes
        qint64 utf8Bytes = 0;
        qint64 characterCount = 0; // user-perceived characters
    };

    // The values of the approved prompt, fixed in the program.
    static ReferenceValues builtInReferenceValues();

    // Validates the manifest's bytes against the built-in values. Throws
    // BuiltInTextOptimizationPromptError::invalidManifest for any broken rule, and
    // PromptManifestReadError when the bytes are not JSON at all.
    static TextOptimizationPrompt load(const QByteArray& data);
    // The same rules against other reference values, so every rule can be exercised.
    static TextOptimizationPrompt load(const QByteArray& data, const ReferenceValues& reference);

    // The production loader: reads the resource again and verifies it at every call.
    // A missing resource throws missingResource; a read failure PromptManifestReadError.
    static TextOptimizationPromptLoader resourceLoader(QString resourcePath = defaultResourcePath);

private:
    static QString digest(const QString& text);
    static bool isApprovedStructure(const QString& content, const QString& version);
};

} // namespace vantro
