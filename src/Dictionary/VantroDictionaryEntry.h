#pragma once

#include <QHashFunctions>
#include <QString>

namespace vantro {

// One correction rule of the user's dictionary: wherever the final text contains `wrong`,
// `correct` is put in its place. The terms are kept exactly as entered or read: nothing
// trims, normalises or folds case.
struct VantroDictionaryEntry {
    // A term has at most this many user-perceived characters.
    static constexpr qsizetype maximumTermLength = 100;

    QString wrong;
    QString correct;
    bool isEnabled = true;

    // The one validity rule shared by the file codec and the replacer: both terms non-empty,
    // not canonically equal to each other, at most 100 characters each, and free of
    // line-break scalars. Letter case matters; `isEnabled` plays no part.
    bool isValid() const;

    // True when the term contains U+000A..U+000D, U+0085, U+2028 or U+2029.
    static bool containsLineBreak(const QString& term);

    // Terms compare by canonical equivalence, as everywhere in the dictionary.
    friend bool operator==(const VantroDictionaryEntry& lhs, const VantroDictionaryEntry& rhs);
};

// Consistent with operator==: canonically equivalent terms hash alike.
size_t qHash(const VantroDictionaryEntry& entry, size_t seed = 0);

} // namespace vantro
