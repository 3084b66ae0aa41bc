/*
 * Splits the source into lines and gathers text lines until a blank line, heading or title line
 * closes the paragraph. Blocks keep source order, and a text without blocks throws.
 */
#include "Documents/VantroTextDocumentParser.h"

#include "Documents/VantroTextDocumentError.h"

#include <QStringList>

namespace vantro {

namespace {

    const QString headingMarker = QStringLiteral("## ");
    const QString titleMarker = QStringLiteral("# ");

} // namespace

VantroTextDocument VantroTextDocumentParser::parse(
    VantroTextDocumentKind kind, VantroLanguage language, const QString& source) const
{
    QString text = source;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QList<VantroTextBlock> blocks;
    QStringList pendingLines;
    // Joins and clears the gathered lines; with none pending it adds nothing, so repeated blank
    // lines leave no empty paragraphs.
    const auto endParagraph = [&] {
        const QString paragraph = pendingLines.join(u'\n').trimmed();
        if (!paragraph.isEmpty())
            blocks.append(VantroTextBlock::paragraph(paragraph));
        pendingLines.clear();
    };

    for (const QString& rawLine : text.split(u'\n')) {
        // Trimming comes first, so indented markers still count. "### Note" matches neither marker
        // and stays paragraph text.
        const QString line = rawLine.trimmed();
        if (line.isEmpty()) {
            endParagraph();
        } else if (line.startsWith(headingMarker)) {
            endParagraph();
            const QString heading = line.mid(headingMarker.size()).trimmed();
            if (!heading.isEmpty())
                blocks.append(VantroTextBlock::heading(heading));
        } else if (line.startsWith(titleMarker)) {
            endParagraph();
        } else {
            pendingLines.append(line);
        }
    }
    // The last paragraph may end without a blank line after it.
    endParagraph();

    if (blocks.isEmpty())
        throw VantroTextDocumentError(VantroTextDocumentError::Code::emptyDocument);
    return { kind, language, title(kind, language), blocks };
}

} // namespace vantro
