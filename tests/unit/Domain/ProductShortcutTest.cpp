/*
 * Checks that a ProductShortcut is validated, normalised, compared, and written to and read from
 * its stored JSON form. Most tests walk a table of cases: each row goes through make, encode or
 * decode, and the outcome is compared with the value or error in that row. Decoding applies the
 * same validation as make, so a stored form can fail either with a JSON error that has a path or
 * with a ValidationError. The last test covers the equality of ShortcutUpdateResult values. Tests
 * share no state, so they can run in any order.
 */
#include "Domain/ProductShortcut.h"
#include "Product/ShortcutUpdateResult.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using Key = ProductShortcut::Key;
using Modifier = ProductShortcut::Modifier;
using ValidationError = ProductShortcut::ValidationError;

// Builds a shortcut that the test expects to be valid. EXPECT_TRUE records a failure without
// leaving the function, so the fallback to the Fn shortcut gives the caller a usable value instead
// of reading an empty result.
ProductShortcut shortcut(Key key, QList<Modifier> modifiers)
{
    auto made = ProductShortcut::make(std::move(key), std::move(modifiers));
    EXPECT_TRUE(made.has_value());
    return made.value_or(ProductShortcut::defaultFn());
}

// Each input breaks at least one rule, and several break two, which fixes which error wins.
// Duplicates beat the rules for Fn and right option, an empty name beats missing modifiers, and
// the Fn modifier beats the shift-only and count rules.
TEST(ProductShortcutTest, ValidationRulesApplyInOrder)
{
    struct Case {
        // Shown by SCOPED_TRACE when the row fails. It plays no part in the check.
        const char* name;
        Key key;
        QList<Modifier> modifiers;
        ValidationError expected;
    };
    // A key that is valid in itself, so the rows using it can fail only because of their
    // modifiers.
    const Key k = Key::standard(40, QStringLiteral("K"));
    // A name counts as empty when nothing is left after trimming, and that trimming covers Unicode
    // spaces too: the row with a newline, U+3000 and U+0085 gives emptyKeyDisplayName just as
    // three plain spaces do. For the count rule, one key plus three modifiers is already too many,
    // while the next test accepts one key plus two.
    const Case cases[] = {
        { "fn with control", Key::function(), { Modifier::control },
            ValidationError::functionKeyCombination },
        { "duplicates come first", Key::function(), { Modifier::control, Modifier::control },
            ValidationError::duplicateModifiers },
        { "right option with command", Key::rightOption(), { Modifier::command },
            ValidationError::standaloneModifierCombination },
        { "right option with duplicates", Key::rightOption(), { Modifier::shift, Modifier::shift },
            ValidationError::duplicateModifiers },
        { "empty name before modifiers", Key::standard(40, QString()), {},
            ValidationError::emptyKeyDisplayName },
        { "blank name", Key::standard(40, QStringLiteral("   ")), { Modifier::command },
            ValidationError::emptyKeyDisplayName },
        { "newline and ideographic space name", Key::standard(40, QString::fromUtf8("\n\u3000\u0085")),
            { Modifier::command }, ValidationError::emptyKeyDisplayName },
        { "no modifiers", k, {}, ValidationError::emptyModifiers },
        { "shift only", k, { Modifier::shift }, ValidationError::shiftOnly },
        { "shift twice", k, { Modifier::shift, Modifier::shift }, ValidationError::duplicateModifiers },
        { "fn before shift only and count", k, { Modifier::shift, Modifier::function },
            ValidationError::functionKeyCombination },
        { "fn among three", k, { Modifier::control, Modifier::option, Modifier::function },
            ValidationError::functionKeyCombination },
        { "three modifiers", k, { Modifier::control, Modifier::option, Modifier::shift },
            ValidationError::tooManyPhysicalKeys },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = ProductShortcut::make(c.key, c.modifiers);
        // Must stop the test here, because reading error() from a result that holds a value is
        // undefined. The rows after a wrongly accepted one are therefore not run.
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error(), c.expected) << debugName(made.error());
    }
}

// Normalising puts the modifiers in a fixed order and trims the key name, but leaves the name's
// case alone: " k " is stored as "k" and shown as "Alt + k".
TEST(ProductShortcutTest, ValidShortcutsAreNormalisedAndDisplayed)
{
    struct Case {
        Key key;
        QList<Modifier> modifiers;
        // Expected modifiers after sorting. The lists are compared element by element, so the
        // order matters here.
        QList<Modifier> stored;
        QString storedName;
        QString display;
    };
    // For example, { command, control } is stored as { control, command } and shown as "Ctrl +
    // Super + K". The function and right option keys store an empty name, so their display text
    // "Fn" or "Right Alt" has to come from the kind of key.
    const Case cases[] = {
        { Key::function(), {}, {}, QString(), QStringLiteral("Fn") },
        { Key::rightOption(), {}, {}, QString(), QStringLiteral("Right Alt") },
        { Key::standard(40, QStringLiteral("K")), { Modifier::shift, Modifier::command },
            { Modifier::shift, Modifier::command }, QStringLiteral("K"),
            QStringLiteral("Shift + Super + K") },
        { Key::standard(40, QStringLiteral("K")), { Modifier::command, Modifier::control },
            { Modifier::control, Modifier::command }, QStringLiteral("K"),
            QStringLiteral("Ctrl + Super + K") },
        { Key::standard(40, QStringLiteral(" k ")), { Modifier::option }, { Modifier::option },
            QStringLiteral("k"), QStringLiteral("Alt + k") },
        { Key::standard(49, QStringLiteral("Space")), { Modifier::option }, { Modifier::option },
            QStringLiteral("Space"), QStringLiteral("Alt + Space") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        const ProductShortcut made = shortcut(c.key, c.modifiers);
        EXPECT_EQ(made.modifiers(), c.stored);
        // Taken from the input key, since normalising may change the name but not the kind.
        EXPECT_EQ(made.key().kind(), c.key.kind());
        EXPECT_EQ(made.key().displayName(), c.storedName);
        EXPECT_EQ(made.displayName(), c.display);
    }
    // The default has to equal a shortcut built through make, or a stored Fn shortcut would not be
    // recognised as the default after a reload.
    EXPECT_EQ(ProductShortcut::defaultFn(), shortcut(Key::function(), {}));
    EXPECT_EQ(ProductShortcut::defaultFn().displayName(), QStringLiteral("Fn"));
}

// Every EXPECT_NE on a standard key changes one thing from the first shortcut: the name, the key
// code or the set of modifiers. A failure thus points at the part that equality ignores.
TEST(ProductShortcutTest, EqualityComparesKeyCodeNameAndModifiers)
{
    // The modifiers are given out of order on purpose. The next check passes because both
    // shortcuts end up with the same sorted list.
    const ProductShortcut a
        = shortcut(Key::standard(40, QStringLiteral("K")), { Modifier::command, Modifier::shift });
    EXPECT_EQ(a, shortcut(Key::standard(40, QStringLiteral("K")), { Modifier::shift, Modifier::command }));
    EXPECT_NE(a, shortcut(Key::standard(40, QStringLiteral("L")), { Modifier::shift, Modifier::command }));
    EXPECT_NE(a, shortcut(Key::standard(41, QStringLiteral("K")), { Modifier::shift, Modifier::command }));
    EXPECT_NE(a, shortcut(Key::standard(40, QStringLiteral("K")), { Modifier::command }));
    EXPECT_NE(ProductShortcut::defaultFn(), shortcut(Key::rightOption(), {}));
}

// The raw value is the text used in the stored form and the display name is what the user sees, so
// "command" is stored while "Super" is shown.
TEST(ProductShortcutTest, ModifierRawValuesAndNames)
{
    // The rows follow the order of allModifiers, since the loop pairs the two by index. Reordering
    // either one alone breaks the test.
    const std::pair<const char*, const char*> expected[] = { { "control", "Ctrl" }, { "option", "Alt" },
        { "shift", "Shift" }, { "command", "Super" }, { "function", "Fn" } };
    // Stops before the loop, which would otherwise index past the end of the shorter list.
    ASSERT_EQ(ProductShortcut::allModifiers.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Modifier modifier = ProductShortcut::allModifiers[i];
        EXPECT_EQ(rawValue(modifier), QLatin1StringView(expected[i].first));
        EXPECT_EQ(displayName(modifier), QLatin1StringView(expected[i].second));
        EXPECT_EQ(productShortcutModifierFromRawValue(QString::fromLatin1(expected[i].first)), modifier);
    }
    // Lookup is case-sensitive, and it does not accept the display name or a short form in place
    // of the raw value: "function" is known, "fn" is not.
    EXPECT_EQ(productShortcutModifierFromRawValue(u"Control"), std::nullopt);
    EXPECT_EQ(productShortcutModifierFromRawValue(u"fn"), std::nullopt);
}

// Compares exact bytes, so a change in spacing, member order or escaping fails even when the JSON
// means the same.
TEST(ProductShortcutTest, EncodesTheStoredForm)
{
    // Members come out in alphabetical order, "displayName" before "keyCode", and a slash is
    // written as "\/". Modifiers come out in their sorted order whatever order they were given in:
    // { command, control } gives ["control","command"]. 65535 is the largest key code a 16-bit
    // value can hold, and "Ä" is written as its two UTF-8 bytes rather than as an escape; those
    // bytes sit in an ordinary literal because a raw one would not interpret \x.
    const std::pair<ProductShortcut, QByteArray> cases[] = {
        { ProductShortcut::defaultFn(), R"({"key":{"function":{}},"modifiers":[]})" },
        { shortcut(Key::rightOption(), {}), R"({"key":{"rightOption":{}},"modifiers":[]})" },
        { shortcut(Key::standard(49, QStringLiteral("Space")), { Modifier::option }),
            R"({"key":{"standard":{"displayName":"Space","keyCode":49}},"modifiers":["option"]})" },
        { shortcut(Key::standard(44, QStringLiteral("/")), { Modifier::command, Modifier::control }),
            R"({"key":{"standard":{"displayName":"\/","keyCode":44}},"modifiers":["control","command"]})" },
        { shortcut(Key::standard(65535, QString::fromUtf8("Ä")), { Modifier::shift, Modifier::option }),
            QByteArray(R"({"key":{"standard":{"displayName":")") + "\xc3\x84"
                + R"(","keyCode":65535}},"modifiers":["option","shift"]})" },
    };
    for (const auto& [value, bytes] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(value.encode(), bytes);
        // Reading the same bytes back must give an equal shortcut, so nothing is lost on the way
        // to storage.
        EXPECT_EQ(ProductShortcut::decode(bytes), value);
    }
}

// Unknown members are ignored at every level shown, and member order does not matter. The decoded
// name and modifiers are normalised as in make, so " K\n" becomes "K" and ["command","control"]
// becomes control, command.
TEST(ProductShortcutTest, DecodesTolerantlyWhereTheFormAllows)
{
    struct Case {
        QByteArray json;
        ProductShortcut expected;
    };
    // The second row has two members under "key" but only one known kind, and is accepted. The
    // rule of exactly one key therefore counts known kinds only.
    const Case cases[] = {
        { R"({"modifiers":[],"key":{"function":{"ignored":true}},"extra":1})", ProductShortcut::defaultFn() },
        { R"({"key":{"rightOption":{},"unknown":{}},"modifiers":[]})", shortcut(Key::rightOption(), {}) },
        { R"({"key":{"standard":{"keyCode":40,"displayName":" K\n","more":0}},"modifiers":["command","control"]})",
            shortcut(Key::standard(40, QStringLiteral("K")), { Modifier::control, Modifier::command }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const auto decoded = ProductShortcut::decode(c.json);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.expected);
        // Checks the order of the decoded list directly, whatever equality takes into account.
        EXPECT_EQ(decoded->modifiers(), c.expected.modifiers());
    }
}

// Structural faults give a JsonDecodingError with the path to the faulty member, while well-formed
// JSON describing a forbidden shortcut gives a ValidationError.
TEST(ProductShortcutTest, RefusesMalformedAndInvalidStoredForms)
{
    using Kind = JsonDecodingError::Code;
    struct Case {
        QByteArray json;
        // The type held here picks the branch in the loop below: a Kind expects a JSON error, a
        // ValidationError expects a broken shortcut rule.
        std::variant<Kind, ValidationError> expected;
        // Left empty when the fault is in the document as a whole, as for text that is not JSON.
        // It is compared only for JSON errors.
        QString path = {};
        // Left empty when the wording is not checked.
        QString description = {};
    };
    // The same text is expected for no known kind under "key" and for more than one.
    const QString keyCountError = QStringLiteral("Invalid number of keys found, expected one.");
    // The code tells the faults apart. For keyCode, 65536, -1 and 1.5 are numbers that do not fit
    // and give dataCorrupted, the string "40" gives typeMismatch, and a missing member gives
    // keyNotFound with a path that still names the member. A null gives valueNotFound. An unknown
    // modifier is reported with its index, as in "modifiers[0]".
    const Case cases[] = {
        { R"({"key":{"function":{},"standard":{"keyCode":1,"displayName":"A"}},"modifiers":[]})",
            Kind::typeMismatch, QStringLiteral("key"), keyCountError },
        { R"({"key":{"other":{}},"modifiers":[]})", Kind::typeMismatch, QStringLiteral("key"),
            keyCountError },
        { R"({"key":{},"modifiers":[]})", Kind::typeMismatch, QStringLiteral("key"), keyCountError },
        { R"({"key":{"function":{}},"modifiers":["control"]})", ValidationError::functionKeyCombination },
        { R"({"key":{"standard":{"keyCode":40,"displayName":"K"}},"modifiers":["shift"]})",
            ValidationError::shiftOnly },
        { R"({"key":{"standard":{"keyCode":40,"displayName":""}},"modifiers":["shift"]})",
            ValidationError::emptyKeyDisplayName },
        { R"({"key":{"standard":{"keyCode":65536,"displayName":"K"}},"modifiers":["command"]})",
            Kind::dataCorrupted, QStringLiteral("key.standard.keyCode") },
        { R"({"key":{"standard":{"keyCode":-1,"displayName":"K"}},"modifiers":["command"]})",
            Kind::dataCorrupted, QStringLiteral("key.standard.keyCode") },
        { R"({"key":{"standard":{"keyCode":1.5,"displayName":"K"}},"modifiers":["command"]})",
            Kind::dataCorrupted, QStringLiteral("key.standard.keyCode") },
        { R"({"key":{"standard":{"keyCode":"40","displayName":"K"}},"modifiers":["command"]})",
            Kind::typeMismatch, QStringLiteral("key.standard.keyCode") },
        { R"({"key":{"standard":{"displayName":"K"}},"modifiers":["command"]})", Kind::keyNotFound,
            QStringLiteral("key.standard.keyCode") },
        { R"({"key":{"standard":{"keyCode":40,"displayName":"K"}},"modifiers":["Command"]})",
            Kind::dataCorrupted, QStringLiteral("modifiers[0]") },
        { R"({"key":{"standard":{"keyCode":40,"displayName":"K"}},"modifiers":"command"})",
            Kind::typeMismatch, QStringLiteral("modifiers") },
        { R"({"key":{"function":[]},"modifiers":[]})", Kind::typeMismatch, QStringLiteral("key.function") },
        { R"({"key":{"function":{}}})", Kind::keyNotFound, QStringLiteral("modifiers") },
        { R"({"key":null,"modifiers":[]})", Kind::valueNotFound, QStringLiteral("key") },
        { R"("not an object")", Kind::typeMismatch, QString() },
        { "not json", Kind::dataCorrupted, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const auto decoded = ProductShortcut::decode(c.json);
        ASSERT_FALSE(decoded.has_value());
        if (const auto* kind = std::get_if<Kind>(&c.expected)) {
            const auto* error = std::get_if<JsonDecodingError>(&decoded.error());
            // Guards the dereferences below, in case decoding failed with the other type of error.
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code(), *kind);
            EXPECT_EQ(jsonCodingPathText(error->codingPath()), c.path);
            if (!c.description.isEmpty()) {
                EXPECT_EQ(error->description(), c.description);
            }
        } else {
            const auto* error = std::get_if<ValidationError>(&decoded.error());
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(*error, std::get<ValidationError>(c.expected));
        }
    }
}

// Two failed results are equal only when their reasons match, so a conflict differs from an
// unsupported shortcut although both are failures.
TEST(ShortcutUpdateResultTest, ComparesByCaseAndFailure)
{
    EXPECT_EQ(ShortcutUpdateResult::updated(), ShortcutUpdateResult::updated());
    EXPECT_NE(ShortcutUpdateResult::updated(), ShortcutUpdateResult::saveFailed());
    EXPECT_EQ(ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict),
        ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict));
    EXPECT_NE(ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict),
        ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unsupported));
    EXPECT_EQ(ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable).failure(),
        ShortcutRegistrationFailure::unavailable);
}

} // namespace
} // namespace vantro
