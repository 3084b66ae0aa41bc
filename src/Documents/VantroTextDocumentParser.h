#pragma once

#include "Documents/VantroTextDocument.h"

namespace vantro {

// Reads the very small subset of Markdown the documents are written in: "## " starts a heading,
// "# " is the file's own title line and is dropped (the title comes from the kind), blank lines
// separate paragraphs, and every other line belongs to the current paragraph. Nothing else is
// interpreted.
class VantroTextDocumentParser {
public:
    // Throws VantroTextDocumentError (emptyDocument) when the text gives no block.
    VantroTextDocument parse(
        VantroTextDocumentKind kind, VantroLanguage language, const QString& source) const;
};

} // namespace vantro
