/*
 * Writes a list of dictionary entries as a Markdown table and reads such a table back. Reading
 * goes through fixed stages, each of which can end it with an error: size, UTF-8, schema version,
 * then the header with its separator on the next line; only after that are rows taken one by one.
 * Writing checks the entries before it builds any text. Both directions share the size limit, the
 * entry limit, the duplicate key and the escape rules, so a change to one of these must fit both.
 */
#include "Dictionary/DictionaryMarkdownCodec.h"

#include "Dictionary/DictionaryMarkdownError.h"
#include "Support/Unicode.h"

#include <QSet>

namespace vantro {
namespace {

const QString schemaLine = QStringLiteral("<!-- vantro-dictionary-schema: 1 -->");
// Used for reading, while schemaLine is only written: matching just up to the colon lets a file
// with another version be reported as unsupported instead of as having no schema.
const QString schemaPrefix = QStringLiteral("<!-- vantro-dictionary-schema:");
const QString commentStart = QStringLiteral("<!--");
const QString commentEnd = QStringLiteral("-->");
// decode compares this and separatorLine with the result of normalizedTableLine, so both must keep
// its exact form, with one space on each side of every cell.
const QString headerLine = QStringLiteral("| wrong | correct | enabled |");
const QString separatorLine = QStringLiteral("| --- | --- | --- |");
const QString enabledText = QStringLiteral("true");
const QString disabledText = QStringLiteral("false");

// Prefix and suffix tests compare whole user-perceived characters: "<!--" followed by a
// combining mark does not begin with "<!--".
bool hasCharacterPrefix(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix) && Unicode::isGraphemeBoundary(text, prefix.size());
}

bool hasCharacterSuffix(const QString& text, const QString& suffix)
{
    return text.endsWith(suffix) && Unicode::isGraphemeBoundary(text, text.size() - suffix.size());
}

// Backslashes go first. In the other order the backslash put before a bar would itself be doubled:
// a|b would become a\\|b, which parseColumns reads as a backslash followed by the end of the cell.
QString escaped(const QString& term)
{
    QString result = term;
    result.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    result.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    return result;
}

// Splits at each line-break scalar on its own, so CR LF gives an empty line between.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (Unicode::isNewline(text[index].unicode())) {
            lines.append(text.sliced(start, index - start));
            start = index + 1;
        }
    }
    lines.append(text.sliced(start));
    return lines;
}

// An optional sign and ASCII decimal digits that fit a signed 64-bit integer.
std::optional<qint64> parseInteger(const QString& text)
{
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == QLatin1Char('+') || text[index] == QLatin1Char('-'))) {
        negative = text[index] == QLatin1Char('-');
        ++index;
    }
    if (index == text.size()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which has room for the minimum value.
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        if (unit < u'0' || unit > u'9') {
            return std::nullopt;
        }
        const int digit = unit - u'0';
        // Tested before multiplying, because signed overflow is undefined. With value
        // -922337203685477580 the digit 8 passes and gives the minimum, while for 9 the bound is
        // -922337203685477579 and the number is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so 9223372036854775808 without a
        // minus sign is refused.
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

// A high surrogate directly followed by a low one is stepped over as a pair; any other surrogate,
// such as a low one alone or a high one at the end, gives true.
bool hasUnpairedSurrogate(const QString& text)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text[index];
        if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
            ++index;
        } else if (unit.isSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

QByteArray DictionaryMarkdownCodec::encode(const QList<VantroDictionaryEntry>& entries) const
{
    if (entries.size() > maximumEntries) {
        throw DictionaryMarkdownError::tooManyEntries();
    }
    QSet<QString> seenWrongTerms;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const VantroDictionaryEntry& entry = entries[index];
        if (!entry.isValid()) {
            throw DictionaryMarkdownError::invalidEntry(index);
        }
        // The key is the one decode uses for its own duplicate check, so no entry that passes here
        // is dropped as a repeat on reading.
        const QString key = Unicode::canonicalKey(entry.wrong);
        if (seenWrongTerms.contains(key)) {
            throw DictionaryMarkdownError::duplicateWrong(index);
        }
        seenWrongTerms.insert(key);
    }

    QString text = schemaLine + QLatin1String("\n\n") + headerLine + QLatin1Char('\n') + separatorLine
        + QLatin1Char('\n');
    for (const VantroDictionaryEntry& entry : entries) {
        text += QLatin1String("| ") + escaped(entry.wrong) + QLatin1String(" | ") + escaped(entry.correct)
            + QLatin1String(" | ") + (entry.isEnabled ? enabledText : disabledText) + QLatin1String(" |\n");
    }
    // QString can hold what has no UTF-8 form; such text is refused, never replaced.
    if (hasUnpairedSurrogate(text)) {
        throw DictionaryMarkdownError::encodingFailed();
    }
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > maximumFileBytes) {
        throw DictionaryMarkdownError::oversizedFile();
    }
    return bytes;
}

VantroDictionaryDocument DictionaryMarkdownCodec::decode(const QByteArray& bytes) const
{
    if (bytes.size() > maximumFileBytes) {
        throw DictionaryMarkdownError::oversizedFile();
    }
    std::optional<QString> decoded = Unicode::decodeUtf8(bytes);
    if (!decoded) {
        throw DictionaryMarkdownError::invalidUTF8();
    }
    QString text = std::move(*decoded);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    const QStringList lines = splitLines(text);

    // The version is judged before the table is looked for, so a file with another schema is
    // reported as such even when its table has a different form. The comment may stand on any
    // line.
    const std::optional<qint64> version = parseSchemaVersion(lines);
    if (!version) {
        throw DictionaryMarkdownError::missingSchema();
    }
    if (*version != 1) {
        throw DictionaryMarkdownError::unsupportedSchema(*version);
    }

    qsizetype header = -1;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (normalizedTableLine(lines[index]) == headerLine) {
            header = index;
            break;
        }
    }
    if (header < 0 || header + 1 >= lines.size() || normalizedTableLine(lines[header + 1]) != separatorLine) {
        throw DictionaryMarkdownError::invalidStructure();
    }

    VantroDictionaryDocument document;
    QSet<QString> acceptedWrongTerms;
    for (qsizetype index = header + 2; index < lines.size(); ++index) {
        const QString trimmed = Unicode::trimmedWhitespace(lines[index]);
        // Blank lines and comments between rows are allowed and do not count as skipped.
        if (trimmed.isEmpty() || hasCharacterPrefix(trimmed, commentStart)) {
            continue;
        }
        const std::optional<QStringList> cells = parseColumns(lines[index]);
        if (!cells || cells->size() != 3) {
            ++document.skippedLineCount;
            continue;
        }
        const QString& flag = cells->at(2);
        if (flag != enabledText && flag != disabledText) {
            ++document.skippedLineCount;
            continue;
        }
        VantroDictionaryEntry entry { cells->at(0), cells->at(1), flag == enabledText };
        if (!entry.isValid()) {
            ++document.skippedLineCount;
            continue;
        }
        QString key = Unicode::canonicalKey(entry.wrong);
        // The first row for a term wins. Rows past the entry limit are counted as skipped instead
        // of failing the read, unlike in encode, which throws for a list that is too long.
        if (acceptedWrongTerms.contains(key) || document.entries.size() >= maximumEntries) {
            ++document.skippedLineCount;
            continue;
        }
        acceptedWrongTerms.insert(std::move(key));
        document.entries.append(std::move(entry));
    }
    // The writer pads every cell and escapes bars and backslashes, so a compact file under
    // the limit can hold entries whose file would exceed it. Such a file is refused here as
    // too large, not read and then left impossible to save.
    encode(document.entries);
    return document;
}

// Gives nothing when no line has the prefix, when the comment is not closed on its own line, or
// when its content is not an integer; decode reports all three as a missing schema.
std::optional<qint64> DictionaryMarkdownCodec::parseSchemaVersion(const QStringList& lines)
{
    for (const QString& line : lines) {
        const QString trimmed = Unicode::trimmedWhitespace(line);
        if (!hasCharacterPrefix(trimmed, schemaPrefix)) {
            continue;
        }
        // The first line with the prefix decides, whatever it holds.
        if (!hasCharacterSuffix(trimmed, commentEnd)) {
            return std::nullopt;
        }
        // The prefix ends with the first colon, so the number lies between it and the closing
        // mark: in the line encode writes, colon is 29 and end is 33, the slice is " 1 " and the
        // trimmed text is "1".
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        const qsizetype end = trimmed.size() - commentEnd.size();
        if (end < colon + 1) {
            return std::nullopt;
        }
        const QString number
            = Unicode::trimmedWhitespace(QStringView(trimmed).sliced(colon + 1, end - colon - 1));
        return parseInteger(number);
    }
    return std::nullopt;
}

// Works on scalars, not on user-perceived characters: a term that begins with a combining
// mark must not lose its pad space to the mark, and a bar or backslash followed by a mark is
// still a bar or backslash. For every file the writer produces this reads the terms back
// exactly.
std::optional<QStringList> DictionaryMarkdownCodec::parseColumns(const QString& line)
{
    const QString trimmed = Unicode::trimmedWhitespace(line);
    if (trimmed.isEmpty() || trimmed.front() != QLatin1Char('|') || trimmed.back() != QLatin1Char('|')) {
        return std::nullopt;
    }
    // A line holding a single bar passes the test above, as that bar is both first and last; it
    // gives one empty cell.
    const QStringView inner
        = trimmed.size() >= 2 ? QStringView(trimmed).sliced(1, trimmed.size() - 2) : QStringView();

    QStringList cells;
    QString cell;
    bool escaping = false;
    for (qsizetype index = 0; index < inner.size(); ++index) {
        const QChar unit = inner[index];
        if (escaping) {
            // A backslash escapes only a bar or another backslash; before anything else it stays
            // in the text, so \n typed by hand is read as those two characters.
            if (unit != QLatin1Char('|') && unit != QLatin1Char('\\')) {
                cell += QLatin1Char('\\');
            }
            cell += unit;
            escaping = false;
        } else if (unit == QLatin1Char('\\')) {
            if (index == inner.size() - 1) {
                cell += unit;
            } else {
                escaping = true;
            }
        } else if (unit == QLatin1Char('|')) {
            cells.append(removingMarkdownPadding(cell));
            cell.clear();
        } else {
            cell += unit;
        }
    }
    cells.append(removingMarkdownPadding(cell));
    return cells;
}

// Removes at most one space from each end, matching the padding encode adds, so spaces that belong
// to a term survive: a cell of three spaces gives one space.
QString DictionaryMarkdownCodec::removingMarkdownPadding(const QString& cell)
{
    QStringView result(cell);
    if (result.startsWith(QLatin1Char(' '))) {
        result = result.sliced(1);
    }
    if (result.endsWith(QLatin1Char(' '))) {
        result.chop(1);
    }
    return result.toString();
}

// Brings a table line to one spacing, so that a hand-edited frame still matches:
// |wrong|correct|enabled| becomes | wrong | correct | enabled |. A line that is no table row comes
// back trimmed.
QString DictionaryMarkdownCodec::normalizedTableLine(const QString& line)
{
    const std::optional<QStringList> cells = parseColumns(line);
    if (!cells) {
        return Unicode::trimmedWhitespace(line);
    }
    QStringList trimmedCells;
    trimmedCells.reserve(cells->size());
    for (const QString& cell : *cells) {
        trimmedCells.append(Unicode::trimmedWhitespace(cell));
    }
    return QLatin1String("| ") + trimmedCells.join(QLatin1String(" | ")) + QLatin1String(" |");
}

} // namespace vantro
