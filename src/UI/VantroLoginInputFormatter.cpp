/*
 * Turns raw typed text into spaced digit groups. The text is split into graphemes, the numeric
 * ones are kept and cut to a maximum count, and grouped() puts the spaces in. A space is not
 * numeric, so running phone() or credential() on its own result strips the spaces and rebuilds the
 * same text.
 */
#include "UI/VantroLoginInputFormatter.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace vantro {

namespace {

// The text's user-perceived characters.
QStringList characters(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder starts at 0 and returns -1 once it is past the end, so empty text yields an empty
    // list.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result << text.mid(start, end - start);
        start = end;
    }
    return result;
}

// A character that is a number in the Unicode sense (decimal digits of every script,
// letter-like and other numerals).
bool isNumber(const QString& character)
{
    const QList<uint> points = character.toUcs4();
    // all_of is true for an empty range, hence the separate check. A digit carrying a combining
    // mark is one character with a non-numeric code point, so it is dropped whole.
    return !points.isEmpty()
        && std::ranges::all_of(points, [](uint point) { return QChar::isNumber(point); });
}

QStringList numbers(const QString& text)
{
    QStringList kept;
    for (const QString& character : characters(text)) {
        if (isNumber(character))
            kept << character;
    }
    return kept;
}

} // namespace

QString VantroLoginInputFormatter::grouped(const QString& text, const QList<int>& lengths)
{
    const QStringList all = characters(text);
    QStringList groups;
    qsizetype position = 0;
    for (int length : lengths) {
        if (position >= all.size())
            break;
        // The last group may be short: "12345" with lengths 3, 4, 4 gives "123 45". A zero or
        // negative length takes nothing and adds no group.
        const qsizetype count = std::min<qsizetype>(length, all.size() - position);
        if (count <= 0)
            continue;
        groups << all.mid(position, count).join(QString());
        position += count;
    }
    return groups.join(QLatin1Char(' '));
}

QString VantroLoginInputFormatter::phone(const QString& text)
{
    QStringList digits = numbers(text);
    // "8612345678901" has 13 digits and becomes "123 4567 8901"; an 11-digit entry that starts
    // with 86 keeps it. The size test also guards both index accesses.
    if (digits.size() > 11 && digits[0] == QLatin1String("8") && digits[1] == QLatin1String("6"))
        digits = digits.mid(2);
    return grouped(digits.mid(0, 11).join(QString()), { 3, 4, 4 });
}

QString VantroLoginInputFormatter::credential(const QString& text)
{
    return grouped(numbers(text).mid(0, 6).join(QString()), { 3, 3 });
}

} // namespace vantro
