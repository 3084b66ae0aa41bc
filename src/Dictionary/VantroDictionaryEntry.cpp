/*
 * Defines when an entry is usable and when two are the same, comparing terms by canonical Unicode
 * equivalence.
 */
#include "Dictionary/VantroDictionaryEntry.h"

#include "Support/Unicode.h"

namespace vantro {

bool VantroDictionaryEntry::isValid() const
{
    // Length counts graphemes: "e" plus a combining accent is one.
    return !wrong.isEmpty() && !correct.isEmpty() && !Unicode::canonicallyEqual(wrong, correct)
        && Unicode::graphemeCount(wrong) <= maximumTermLength
        && Unicode::graphemeCount(correct) <= maximumTermLength && !containsLineBreak(wrong)
        && !containsLineBreak(correct);
}

bool VantroDictionaryEntry::containsLineBreak(const QString& term)
{
    return Unicode::containsScalar(term, &Unicode::isNewline);
}

bool operator==(const VantroDictionaryEntry& lhs, const VantroDictionaryEntry& rhs)
{
    return lhs.isEnabled == rhs.isEnabled && Unicode::canonicallyEqual(lhs.wrong, rhs.wrong)
        && Unicode::canonicallyEqual(lhs.correct, rhs.correct);
}

size_t qHash(const VantroDictionaryEntry& entry, size_t seed)
{
    // Hashes canonical keys because equal entries must hash alike, whether "é" is one code point
    // or two.
    return qHashMulti(
        seed, Unicode::canonicalKey(entry.wrong), Unicode::canonicalKey(entry.correct), entry.isEnabled);
}

} // namespace vantro
