#pragma once

#include "Dictionary/VantroDictionaryDocument.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace vantro {

// Turns the dictionary into its Markdown file and back. The writer is strict and refuses
// any list the reader would not give back; the reader is strict about the frame (size,
// encoding, schema comment, table header) and tolerant about rows, which it skips and
// counts when they cannot be used. Throws DictionaryMarkdownError only.
class DictionaryMarkdownCodec {
public:
    static constexpr qsizetype maximumFileBytes = 1'048'576;
    static constexpr qsizetype maximumEntries = 1000;

    QByteArray encode(const QList<VantroDictionaryEntry>& entries) const;
    VantroDictionaryDocument decode(const QByteArray& bytes) const;

private:
    static std::optional<qint64> parseSchemaVersion(const QStringList& lines);
    // The cells of a table line, or nothing when the line is not one.
    static std::optional<QStringList> parseColumns(const QString& line);
    static QString removingMarkdownPadding(const QString& cell);
    static QString normalizedTableLine(const QString& line);
};

} // namespace vantro
