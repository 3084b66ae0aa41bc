#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Text helpers with exactly defined character sets and character boundaries. Every property
// and boundary question goes to ICU, so the answers follow one Unicode version and do not
// depend on how QChar or QTextBoundaryFinder happen to classify a character.
namespace vantro::Unicode {

// U+0009 and the space separators (general category Zs).
bool isWhitespace(char32_t scalar);

// U+000A..U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t scalar);

// General category Z (Zs, Zl, Zp), U+0009..U+000D and U+0085: the set that "trimming white
// space and newlines" refers to throughout the application.
bool isWhitespaceOrNewline(char32_t scalar);

// General category Cc.
bool isControl(char32_t scalar);

// General category Cf (zero-width space, byte-order mark, soft hyphen, bidirectional marks).
bool isFormat(char32_t scalar);

// Cc or Cf: the control-character set that value checks refuse.
bool isControlOrFormat(char32_t scalar);

using ScalarPredicate = bool (*)(char32_t);

// Removes every leading and trailing scalar for which the predicate holds. Inner scalars
// are kept; an unpaired surrogate counts as a scalar of its own and never matches.
QString trimmed(QStringView text, ScalarPredicate predicate);
QString trimmedWhitespaceAndNewlines(QStringView text);
QString trimmedWhitespace(QStringView text);

// True when at least one scalar is left after trimming white space and newlines. The text
// itself is never altered by callers that use this test.
bool isNonEmptyAfterTrimming(QStringView text);

// Whether any scalar of the text satisfies the predicate.
bool containsScalar(QStringView text, ScalarPredicate predicate);

// User-perceived characters (extended grapheme clusters, ICU's rules).
qsizetype graphemeCount(QStringView text);
QStringList graphemeClusters(QStringView text);
// Whether a user-perceived character begins (or the text ends) at the UTF-16 index; the
// start and the end of the text are boundaries, an index outside it is not.
bool isGraphemeBoundary(QStringView text, qsizetype index);

// Unicode canonical equivalence: "é" as one scalar equals "e" followed by U+0301; letter
// case is significant.
bool canonicallyEqual(QStringView lhs, QStringView rhs);

// The canonical decomposition (NFD); equal for exactly the canonically equivalent texts,
// so it serves as a hash key.
QString canonicalKey(QStringView text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated
// sequence. NUL bytes and a leading byte-order mark are valid and kept.
bool isValidUtf8(QByteArrayView bytes);
std::optional<QString> decodeUtf8(QByteArrayView bytes);

// Length of the text in UTF-8 bytes without converting it (an unpaired surrogate counts as
// the three bytes of U+FFFD, which is what an encoder substitutes).
qsizetype utf8Length(QStringView text);

// Length in UTF-16 code units of valid UTF-8, or nothing when the bytes are not valid UTF-8.
std::optional<qsizetype> utf16Length(QByteArrayView utf8);

} // namespace vantro::Unicode
