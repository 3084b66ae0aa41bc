/*
 * Checks how a raw key event becomes a shortcut, a validation error or nothing, and which text is
 * shown for it. The first test sends hand-built events through both shortcut and displayName,
 * since an event that yields no shortcut can still have a text to show. The second pins the table
 * of special key names and makes sure that it takes priority over the characters in the event. The
 * helpers build events and expected shortcuts, and nothing is kept between cases.
 */
#include "Input/ProductShortcutEventMapper.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using Mapper = ProductShortcutEventMapper;
using Type = Mapper::EventType;
using Flags = Mapper::ModifierFlags;
using Key = ProductShortcut::Key;
using Modifier = ProductShortcut::Modifier;
using ValidationError = ProductShortcut::ValidationError;

constexpr quint16 kKeyCode = 40;
// Differs from code 61, which the rows below treat as right option. Both set the same option flag,
// so only the key code can tell the two sides apart.
constexpr quint16 leftOptionKeyCode = 58;

// The repeat flag is off unless asked for, because a repeated key-down maps to nothing.
Mapper::KeyEvent keyDown(quint16 keyCode, Flags flags, QString characters, bool repeat = false)
{
    return { Type::keyDown, repeat, keyCode, flags, std::move(characters) };
}

// Carries no characters, so the mapper has only the key code and the flags to go by.
Mapper::KeyEvent flagsChanged(quint16 keyCode, Flags flags)
{
    return { Type::flagsChanged, false, keyCode, flags, QString() };
}

// Dereferences the result unchecked, so it may be used only with a key and modifiers that make
// accepts.
ProductShortcut standard(quint16 keyCode, const char* name, QList<Modifier> modifiers)
{
    return *ProductShortcut::make(Key::standard(keyCode, QString::fromUtf8(name)), std::move(modifiers));
}

// Covers the three outcomes of a mapping. An error means a real key press that breaks a shortcut
// rule, while nothing means an event to ignore, such as a repeat, a key-up or a key without usable
// characters.
TEST(ProductShortcutEventMapperTest, MapsEventsToShortcutsErrorsOrNothing)
{
    struct Case {
        const char* name;
        Mapper::KeyEvent event;
        // Holds either an error or an optional shortcut, so an empty optional is a successful
        // result with nothing to record.
        Mapper::Result expected;
        QString display;
    };
    const std::optional<ProductShortcut> nothing;
    // Fn and right option are recognised by key code plus their flag, and other modifiers held at
    // the time are dropped: Fn with control and shift still gives the plain Fn shortcut. For
    // ordinary keys the characters are trimmed and upper-cased, so " ö\n" becomes "Ö". Function
    // and arrow keys take their name from the table even with no characters. An Fn flag on an
    // ordinary key gives functionKeyCombination, also when shift alone would have given shiftOnly.
    const Case cases[] = {
        { "fn down", flagsChanged(63, { .function = true }), ProductShortcut::defaultFn(),
            QStringLiteral("Fn") },
        { "fn down with others", flagsChanged(63, { .control = true, .shift = true, .function = true }),
            ProductShortcut::defaultFn(), QStringLiteral("Fn") },
        { "fn up", flagsChanged(63, {}), nothing, QStringLiteral("Fn") },
        { "right option down", flagsChanged(61, { .option = true }),
            *ProductShortcut::make(Key::rightOption(), {}), QStringLiteral("Right Alt") },
        { "right option down with command", flagsChanged(61, { .option = true, .command = true }),
            *ProductShortcut::make(Key::rightOption(), {}), QStringLiteral("Right Alt") },
        { "right option up", flagsChanged(61, {}), nothing, QStringLiteral("Right Alt") },
        { "left option down", flagsChanged(leftOptionKeyCode, { .option = true }), nothing,
            QStringLiteral("Alt") },
        { "command K", keyDown(kKeyCode, { .command = true }, QStringLiteral("k")),
            standard(kKeyCode, "K", { Modifier::command }), QStringLiteral("Super + K") },
        { "control option digit", keyDown(18, { .control = true, .option = true }, QStringLiteral("1")),
            standard(18, "1", { Modifier::control, Modifier::option }),
            QStringLiteral("Ctrl + Alt + 1") },
        { "shift K", keyDown(kKeyCode, { .shift = true }, QStringLiteral("k")),
            std::unexpected(ValidationError::shiftOnly), QStringLiteral("Shift + K") },
        { "bare letter", keyDown(kKeyCode, {}, QStringLiteral("k")),
            std::unexpected(ValidationError::emptyModifiers), QStringLiteral("K") },
        { "three modifiers",
            keyDown(kKeyCode, { .control = true, .option = true, .command = true }, QStringLiteral("k")),
            std::unexpected(ValidationError::tooManyPhysicalKeys),
            QStringLiteral("Ctrl + Alt + Super + K") },
        { "fn flag with a key", keyDown(kKeyCode, { .command = true, .function = true }, QStringLiteral("k")),
            std::unexpected(ValidationError::functionKeyCombination), QStringLiteral("Super + Fn + K") },
        { "fn flag with shift", keyDown(kKeyCode, { .shift = true, .function = true }, QStringLiteral("k")),
            std::unexpected(ValidationError::functionKeyCombination), QStringLiteral("Shift + Fn + K") },
        { "control space by table", keyDown(49, { .control = true }, QStringLiteral(" ")),
            standard(49, "Space", { Modifier::control }), QStringLiteral("Ctrl + Space") },
        { "control tab by table", keyDown(48, { .control = true }, QStringLiteral("\t")),
            standard(48, "Tab", { Modifier::control }), QStringLiteral("Ctrl + Tab") },
        { "F5 without synthesised fn", keyDown(96, { .command = true }, QString()),
            standard(96, "F5", { Modifier::command }), QStringLiteral("Super + F5") },
        { "arrow without synthesised fn", keyDown(123, { .option = true }, QString()),
            standard(123, "Left Arrow", { Modifier::option }), QStringLiteral("Alt + Left Arrow") },
        { "repeat", keyDown(kKeyCode, { .command = true }, QStringLiteral("k"), true), nothing,
            QStringLiteral("Super + K") },
        { "key up",
            Mapper::KeyEvent { Type::keyUp, false, kKeyCode, { .command = true }, QStringLiteral("k") },
            nothing, QStringLiteral("Super + K") },
        { "no characters", keyDown(10, { .command = true }, QString()), nothing, QStringLiteral("Super") },
        { "blank characters", keyDown(10, { .command = true }, QStringLiteral(" \u3000")), nothing,
            QStringLiteral("Super") },
        { "trimmed and upper-cased", keyDown(41, { .option = true }, QString::fromUtf8(" ö\n")),
            standard(41, "Ö", { Modifier::option }), QString::fromUtf8("Alt + Ö") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mapper::Result result = Mapper::shortcut(c.event);
        // Has to stop the test on a mismatch, because the branches below read the same side of
        // both results.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            // Compares optionals, so a shortcut where nothing was expected fails here, as does the
            // reverse.
            EXPECT_EQ(*result, *c.expected);
        } else {
            EXPECT_EQ(result.error(), c.expected.error()) << debugName(result.error());
        }
        // Checked for every row, whatever the mapping gave. A bare letter shows "K" although it is
        // refused, and a key without characters shows just its modifiers.
        EXPECT_EQ(Mapper::displayName(c.event), c.display);
    }
}

// Fixes the table in both directions: each listed code has its name, and no other code has one.
TEST(ProductShortcutEventMapperTest, SpecialKeysAreNamedByTheTableNotByTheirCharacters)
{
    const std::pair<quint16, const char*> table[] = {
        { 36, "Return" },
        { 48, "Tab" },
        { 49, "Space" },
        { 51, "Delete" },
        { 53, "Escape" },
        { 71, "Clear" },
        { 76, "Enter" },
        { 114, "Help" },
        { 115, "Home" },
        { 116, "Page Up" },
        { 117, "Forward Delete" },
        { 119, "End" },
        { 121, "Page Down" },
        { 122, "F1" },
        { 120, "F2" },
        { 99, "F3" },
        { 118, "F4" },
        { 96, "F5" },
        { 97, "F6" },
        { 98, "F7" },
        { 100, "F8" },
        { 101, "F9" },
        { 109, "F10" },
        { 103, "F11" },
        { 111, "F12" },
        { 123, "Left Arrow" },
        { 124, "Right Arrow" },
        { 125, "Down Arrow" },
        { 126, "Up Arrow" },
    };
    // Keeps the list in step with the total checked at the end. Adding a special key means
    // changing the list and both counts.
    ASSERT_EQ(std::size(table), 29u);
    for (const auto& [keyCode, name] : table) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Mapper::specialKeyName(keyCode), QString::fromLatin1(name));
        // The characters are deliberately wrong: if they were used, the name would be "X" instead
        // of the table's. Control is there because a key without modifiers would be refused.
        const Mapper::Result result
            = Mapper::shortcut(keyDown(keyCode, { .control = true }, QStringLiteral("x")));
        // Checks both layers, no error and a shortcut present, before the double dereference
        // below.
        ASSERT_TRUE(result.has_value() && result->has_value());
        EXPECT_EQ((*result)->key().displayName(), QString::fromLatin1(name));
    }
    // Every other code is named by its characters.
    int named = 0;
    // The counter is an int because a 16-bit one would wrap from 65535 to 0 and the loop would not
    // end.
    for (int keyCode = 0; keyCode <= 0xFFFF; ++keyCode)
        named += Mapper::specialKeyName(static_cast<quint16>(keyCode)).has_value() ? 1 : 0;
    // The 29 listed codes are distinct and already known to have names, so a total of 29 over all
    // 65536 codes leaves none for the rest.
    EXPECT_EQ(named, 29);
}

} // namespace
} // namespace vantro
