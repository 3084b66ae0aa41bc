#pragma once

#include <QString>
#include <QtGlobal>

namespace vantro {

// The validated built-in refinement prompt that a smart dictation sends along with its
// start message. Its JSON form has exactly these four keys.
struct TextOptimizationPrompt {
    QString version;
    QString sha256;
    qint64 utf8Bytes = 0;
    QString content;

    friend bool operator==(const TextOptimizationPrompt&, const TextOptimizationPrompt&) = default;
};

} // namespace vantro
