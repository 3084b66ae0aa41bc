/*
 * Classifies, trims, splits, compares and converts text by Unicode rules, with ICU supplying the
 * character data, grapheme breaks, normalisation and UTF-8 conversion. Indexes and lengths count
 * UTF-16 units unless a function says otherwise, and the scanning functions step by whole scalars
 * so that a surrogate pair is not cut. Grapheme functions share one break iterator per thread,
 * which each use points at its own text first. UTF-8 decoding measures and validates before it
 * writes.
 */
#include "Support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <limits>
#include <memory>

namespace vantro::Unicode {
namespace {

int8_t generalCategory(char32_t scalar)
{
    // An unpaired surrogate has a category of its own, so it counts as neither space, control nor
    // format.
    return u_charType(static_cast<UChar32>(scalar));
}

// Reads the scalar that starts at index; an unpaired surrogate is returned as itself.
char32_t scalarAt(QStringView text, qsizetype index, qsizetype& length)
{
    const char16_t unit = text[index].unicode();
    // U+1F600 is stored as D83D DE00: both units are read and length becomes 2.
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size()
        && QChar::isLowSurrogate(text[index + 1].unicode())) {
        length = 2;
        return QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    }
    length = 1;
    return unit;
}

// Index just after the last scalar for which the predicate fails, scanning backwards.
qsizetype scalarStartBefore(QStringView text, qsizetype end)
{
    // Steps over a pair as one: end 2 in D83D DE00 gives 0. The caller must pass an end of at
    // least 1.
    if (end >= 2 && QChar::isLowSurrogate(text[end - 1].unicode())
        && QChar::isHighSurrogate(text[end - 2].unicode())) {
        return end - 2;
    }
    return end - 1;
}

// The alias is valid only while the storage behind `text` lives. The `false` tells ICU that the
// text need not be null-terminated, as a view may end mid-string.
icu::UnicodeString aliasOf(QStringView text)
{
    // A read-only alias: ICU reads the QString's storage without copying it.
    return icu::UnicodeString(
        false, reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

icu::BreakIterator& characterIterator()
{
    // Creating a break iterator loads rule data; one per thread is kept and re-pointed.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !created) {
            qFatal("ICU character break iterator unavailable: %s", u_errorName(status));
        }
        return created;
    }();
    return *iterator;
}

const icu::Normalizer2& nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !normalizer) {
        qFatal("ICU NFD normaliser unavailable: %s", u_errorName(status));
    }
    // ICU owns this instance; callers must not delete it.
    return *normalizer;
}

// Calls `visit(start, end)` for each grapheme cluster in order: "e", U+0301, "x" gives (0, 2) and
// (2, 3). The visitor must not call another grapheme function on this thread, because that would
// re-point the shared iterator in mid-loop.
template <typename Visitor> void forEachBoundary(QStringView text, Visitor&& visit)
{
    if (text.isEmpty()) {
        return;
    }
    icu::BreakIterator& iterator = characterIterator();
    // The alias must stay alive while the iterator points at it; setText copies it into
    // the iterator's own character iterator.
    const icu::UnicodeString alias = aliasOf(text);
    iterator.setText(alias);
    int32_t start = iterator.first();
    for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next()) {
        visit(static_cast<qsizetype>(start), static_cast<qsizetype>(end));
        start = end;
    }
}

} // namespace

// Horizontal space only: tab and the space separators, which include the no-break space U+00A0.
// Line breaks are left to isNewline().
bool isWhitespace(char32_t scalar)
{
    return scalar == U'\t' || generalCategory(scalar) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t scalar)
{
    return (scalar >= 0x000A && scalar <= 0x000D) || scalar == 0x0085 || scalar == 0x2028 || scalar == 0x2029;
}

bool isWhitespaceOrNewline(char32_t scalar)
{
    // These scalars have the control category, so the category test below would miss them.
    if ((scalar >= 0x0009 && scalar <= 0x000D) || scalar == 0x0085) {
        return true;
    }
    const int8_t category = generalCategory(scalar);
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

bool isControl(char32_t scalar)
{
    return generalCategory(scalar) == U_CONTROL_CHAR;
}

// Format characters are invisible but not controls, such as the zero width joiner U+200D.
bool isFormat(char32_t scalar)
{
    return generalCategory(scalar) == U_FORMAT_CHAR;
}

bool isControlOrFormat(char32_t scalar)
{
    return isControl(scalar) || isFormat(scalar);
}

// Drops matching scalars from both ends and keeps those inside. With spaces as the set, "  a b "
// gives begin 2 and end 5, hence "a b".
QString trimmed(QStringView text, ScalarPredicate predicate)
{
    qsizetype begin = 0;
    while (begin < text.size()) {
        qsizetype length = 0;
        if (!predicate(scalarAt(text, begin, length))) {
            break;
        }
        begin += length;
    }
    qsizetype end = text.size();
    // Stopping at `begin` keeps the backward scan out of what the forward scan removed; when
    // everything matched, the loop is skipped and the result is empty.
    while (end > begin) {
        const qsizetype start = scalarStartBefore(text, end);
        qsizetype length = 0;
        if (!predicate(scalarAt(text, start, length))) {
            break;
        }
        end = start;
    }
    return text.sliced(begin, end - begin).toString();
}

QString trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmed(text, &isWhitespaceOrNewline);
}

QString trimmedWhitespace(QStringView text)
{
    return trimmed(text, &isWhitespace);
}

bool isNonEmptyAfterTrimming(QStringView text)
{
    // Something survives trimming exactly when some scalar is outside the set.
    return containsScalar(text, [](char32_t scalar) { return !isWhitespaceOrNewline(scalar); });
}

bool containsScalar(QStringView text, ScalarPredicate predicate)
{
    for (qsizetype index = 0; index < text.size();) {
        qsizetype length = 0;
        if (predicate(scalarAt(text, index, length))) {
            return true;
        }
        index += length;
    }
    return false;
}

qsizetype graphemeCount(QStringView text)
{
    qsizetype count = 0;
    forEachBoundary(text, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

// The clusters cover the text without gaps, so joining them gives it back.
QStringList graphemeClusters(QStringView text)
{
    QStringList clusters;
    forEachBoundary(text,
        [&](qsizetype start, qsizetype end) { clusters.append(text.sliced(start, end - start).toString()); });
    return clusters;
}

bool isGraphemeBoundary(QStringView text, qsizetype index)
{
    if (index < 0 || index > text.size()) {
        return false;
    }
    // Both ends count as boundaries, so an empty text has one at 0.
    if (index == 0 || index == text.size()) {
        return true;
    }
    icu::BreakIterator& iterator = characterIterator();
    const icu::UnicodeString alias = aliasOf(text);
    iterator.setText(alias);
    return iterator.isBoundary(static_cast<int32_t>(index));
}

// Decomposes canonically, so U+00E9 and "e" followed by U+0301 give the same key. Compatibility
// forms stay distinct: the ligature U+FB01 does not become "fi".
QString canonicalKey(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfd().normalize(aliasOf(text), status);
    if (U_FAILURE(status)) {
        qFatal("ICU normalisation failed: %s", u_errorName(status));
    }
    return QString(reinterpret_cast<const QChar*>(normalized.getBuffer()), normalized.length());
}

bool canonicallyEqual(QStringView lhs, QStringView rhs)
{
    // Identical units need no normalisation, which spares two conversions.
    if (lhs == rhs) {
        return true;
    }
    return canonicalKey(lhs) == canonicalKey(rhs);
}

// Input longer than utf16Length() accepts is reported as invalid even if well formed.
bool isValidUtf8(QByteArrayView bytes)
{
    return utf16Length(bytes).has_value();
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    const std::optional<qsizetype> length = utf16Length(bytes);
    if (!length) {
        return std::nullopt;
    }
    // May start uninitialised because the conversion must fill exactly the measured length, which
    // is checked afterwards.
    QString decoded(*length, Qt::Uninitialized);
    if (*length == 0) {
        return decoded;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(decoded.data()), static_cast<int32_t>(decoded.size()), &written,
        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) || written != *length) {
        return std::nullopt;
    }
    return decoded;
}

// Returns the UTF-16 units needed for the input, or nothing when it is malformed or too long. The
// four bytes of U+1F600 give 2.
std::optional<qsizetype> utf16Length(QByteArrayView utf8)
{
    if (utf8.size() > std::numeric_limits<int32_t>::max()) {
        return std::nullopt; // beyond what ICU converts in one call; nothing here reads that much
    }
    if (utf8.isEmpty()) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Pre-flighting reports the length and whether every sequence is well formed; ICU
    // refuses overlong forms, surrogates, values above U+10FFFF and truncated sequences.
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    // With no output buffer, ICU reports an overflow for text that would produce output, so here
    // it means success. It is cleared before the test for real failures.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return length;
}

// Adds up the encoded size without converting: "a" followed by U+20AC gives 1 + 3 = 4. An unpaired
// surrogate counts as 3.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype index = 0; index < text.size();) {
        qsizetype length = 0;
        const char32_t scalar = scalarAt(text, index, length);
        index += length;
        if (scalar < 0x80) {
            bytes += 1;
        } else if (scalar < 0x800) {
            bytes += 2;
        } else if (scalar < 0x10000) {
            bytes += 3;
        } else {
            bytes += 4;
        }
    }
    return bytes;
}

} // namespace vantro::Unicode
