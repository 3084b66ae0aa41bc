/*
 * Feeds parseCanonicalUUID spellings of one UUID and checks that it takes the 8-4-4-4-12
 * hyphenated form in either letter case and returns nullopt for the other forms in the table,
 * braces included.
 */
#include "Support/CanonicalUUID.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(CanonicalUUIDTest, OnlyTheHyphenatedThirtySixCharacterFormIsAnIdentifier)
{
    const QUuid expected = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    struct Case {
        const char* name;
        QString text;
        bool accepted;
    };
    // Length alone does not decide: the line break and the leading space each stand in for a
    // missing digit, so those texts still have 36 characters, as has the one with the moved
    // hyphen.
    const Case cases[] = {
        { "lower case", QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), true },
        { "upper case", QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), true },
        { "mixed case", QStringLiteral("6bA7b810-9DaD-11d1-80B4-00c04Fd430c8"), true },
        { "braces", QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"), false },
        { "no hyphens", QStringLiteral("6ba7b8109dad11d180b400c04fd430c8"), false },
        { "one digit short", QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c"), false },
        { "one digit long", QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c80"), false },
        { "hyphen moved", QStringLiteral("6ba7b81-09dad-11d1-80b4-00c04fd430c8"), false },
        { "not hexadecimal", QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430cg"), false },
        { "trailing line break", QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c\n"), false },
        { "leading space", QStringLiteral(" 6ba7b810-9dad-11d1-80b4-00c04fd430c"), false },
        { "full-width digit", QString::fromUtf8("６ba7b810-9dad-11d1-80b4-00c04fd430c8"), false },
        { "empty", QString(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUuid> parsed = parseCanonicalUUID(c.text);
        EXPECT_EQ(parsed.has_value(), c.accepted);
        // EXPECT_EQ above does not stop the test, so the second condition keeps a wrongly refused
        // text from dereferencing an empty optional.
        if (c.accepted && parsed)
            EXPECT_EQ(*parsed, expected);
    }
}

} // namespace
} // namespace vantro
