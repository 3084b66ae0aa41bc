#pragma once

#include "Documents/VantroTextBlock.h"
#include "Documents/VantroTextDocumentKind.h"
#include "Support/VantroLanguage.h"

#include <QList>
#include <QString>

namespace vantro {

// A document loaded in one language: its title comes from its kind, never from the file, and
// its body has at least one block.
struct VantroTextDocument {
    VantroTextDocumentKind kind;
    VantroLanguage language;
    QString title;
    QList<VantroTextBlock> blocks;

    // The kind's raw value, "-" and the language's raw value, e.g. "faq-en".
    QString id() const { return rawValue(kind) + u'-' + rawValue(language); }

    bool operator==(const VantroTextDocument&) const = default;
};

} // namespace vantro
