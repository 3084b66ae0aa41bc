#pragma once

#include <QJsonObject>
#include <QString>

namespace vantro {

// The validated built-in refinement prompt that smart-mode sessions send.
struct TextOptimizationPrompt {
    QString version;
    QString sha256; // lower-case hexadecimal SHA-256 of content's UTF-8 bytes
    qint64 utf8Bytes = 0;
    QString content;

    // Exactly the keys "version", "sha256", "utf8Bytes" and "content".
    QJsonObject toJsonObject() const;

    friend bool operator==(const TextOptimizationPrompt&, const TextOptimizationPrompt&) = default;
};

} // namespace vantro
