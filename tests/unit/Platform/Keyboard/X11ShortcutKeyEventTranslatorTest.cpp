/*
 * Runs hand-made X11 key events through the translator and then the shortcut mapper, and compares
 * the display text that comes out. An event passes through a keyboard layout to become a
 * ShortcutKeyEvent, and the mapper turns that into a shortcut, a refusal or nothing. The later
 * tests look at the stages alone: the translated event's fields, the Fn path that has no X11 key
 * event, and the key code table. The fixture compiles its layouts before each test and skips the
 * test when that fails.
 */
#include "Platform/Keyboard/X11ShortcutKeyEventTranslator.h"
#include "Input/ProductShortcutEventMapper.h"
#include "Platform/Keyboard/HotkeyInputEvent.h"
#include "Platform/Keyboard/X11KeyCodeTable.h"
#include "Platform/Keyboard/XkbKeyboardLayout.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace vantro {
namespace {

using Mapper = ProductShortcutEventMapper;
using Translator = X11ShortcutKeyEventTranslator;

// These are the X11 state bits for Shift, Control, Mod1 and Mod4. The last two carry Alt and Super
// here.
constexpr quint32 shift = 1u << 0;
constexpr quint32 control = 1u << 2;
constexpr quint32 alt = 1u << 3;
constexpr quint32 super = 1u << 6;
// X11 keeps the layout group in bits 13 and 14 of the state, so bit 13 alone means group 1,
// counted from 0: "de" in the layout list "us,de".
constexpr quint32 secondGroup = 1u << 13;

// X key codes lie 8 above the evdev codes, so KEY_K, 37, arrives as 45.
constexpr quint32 x11(quint32 evdevCode)
{
    return evdevCode + 8;
}

// Gives null when xkbcommon cannot compile the names, which SetUp turns into a skipped test.
std::unique_ptr<XkbKeyboardLayout> layout(const char* name)
{
    return XkbKeyboardLayout::fromNames(QString::fromLatin1(name));
}

// A key press through the translator and the mapper, as the editor sees it: the shortcut's
// display text, the refusal's display text prefixed with "refused: ", or "nothing".
QString outcome(const Translator& translator, Translator::X11KeyEvent event)
{
    const std::optional<ShortcutKeyEvent> translated = translator.translate(event);
    if (!translated)
        return QStringLiteral("untranslated");
    // The result has two levels: a failed result is a refusal, while a successful one may still
    // hold no shortcut, for an event that means nothing by itself.
    const Mapper::Result result = Mapper::shortcut(*translated);
    if (!result)
        return QStringLiteral("refused: ") + Mapper::displayName(*translated);
    return *result ? (*result)->displayName() : QStringLiteral("nothing");
}

// The layouts belong to the fixture, so they outlive the translators that the test bodies build on
// them.
class X11ShortcutKeyEventTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        us = layout("us");
        german = layout("de");
        both = layout("us,de");
        if (!us || !german || !both)
            GTEST_SKIP() << "xkbcommon cannot compile the us and de layouts (xkb-data missing)";
    }

    std::unique_ptr<XkbKeyboardLayout> us;
    std::unique_ptr<XkbKeyboardLayout> german;
    std::unique_ptr<XkbKeyboardLayout> both;
};

TEST_F(X11ShortcutKeyEventTranslatorTest, KeyPressesOnUsAndGermanLayouts)
{
    struct Case {
        const char* layout;
        Translator::X11KeyEvent event;
        QString expected;
    };
    // After key code and state, a third value of false or a fourth of true gives "nothing", and a
    // fifth of true adds Fn. German rows show that letters follow the layout: KEY_Z with Control
    // gives "Ctrl + Y". Digits stay digits under Shift, so KEY_1 gives "Ctrl + Shift + 1", not an
    // exclamation mark.
    const Case cases[] = {
        { "us", { x11(KEY_K), super }, QStringLiteral("Super + K") },
        { "us", { x11(KEY_Z), control }, QStringLiteral("Ctrl + Z") },
        { "de", { x11(KEY_Z), control }, QStringLiteral("Ctrl + Y") },
        { "de", { x11(KEY_Y), control }, QStringLiteral("Ctrl + Z") },
        { "us", { x11(KEY_1), control | shift }, QStringLiteral("Ctrl + Shift + 1") },
        { "de", { x11(KEY_1), control | alt }, QStringLiteral("Ctrl + Alt + 1") },
        { "de", { x11(KEY_SEMICOLON), super }, QString::fromUtf8("Super + Ö") },
        { "us", { x11(KEY_K), shift }, QStringLiteral("refused: Shift + K") },
        { "us", { x11(KEY_K), 0 }, QStringLiteral("refused: K") },
        { "us", { x11(KEY_K), control | alt | super },
            QStringLiteral("refused: Ctrl + Alt + Super + K") },
        { "us", { x11(KEY_K), super, true, false, true }, QStringLiteral("refused: Super + Fn + K") },
        { "us", { x11(KEY_SPACE), control }, QStringLiteral("Ctrl + Space") },
        { "us", { x11(KEY_TAB), control }, QStringLiteral("Ctrl + Tab") },
        // No Fn flag is made up for F-keys, arrows or navigation keys.
        { "us", { x11(KEY_F5), control }, QStringLiteral("Ctrl + F5") },
        { "us", { x11(KEY_LEFT), alt }, QStringLiteral("Alt + Left Arrow") },
        { "us", { x11(KEY_PAGEDOWN), super }, QStringLiteral("Super + Page Down") },
        { "us", { x11(KEY_K), super, true, true }, QStringLiteral("nothing") },
        { "us", { x11(KEY_K), super, false }, QStringLiteral("nothing") },
        // Modifier keys: right Alt (ISO_Level3_Shift on the German layout) is right Option.
        { "us", { x11(KEY_RIGHTALT), 0 }, QStringLiteral("Right Alt") },
        { "de", { x11(KEY_RIGHTALT), 0 }, QStringLiteral("Right Alt") },
        { "us", { x11(KEY_RIGHTALT), alt, false }, QStringLiteral("nothing") },
        { "us", { x11(KEY_LEFTALT), 0 }, QStringLiteral("nothing") },
        { "us", { x11(KEY_LEFTSHIFT), control }, QStringLiteral("nothing") },
        { "us", { x11(KEY_CAPSLOCK), 0 }, QStringLiteral("nothing") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.expected.toStdString());
        // The string_view compares the text; comparing the bare pointers would compare addresses.
        const Translator translator(std::string_view(c.layout) == "us" ? *us : *german);
        EXPECT_EQ(outcome(translator, c.event), c.expected);
    }
}

TEST_F(X11ShortcutKeyEventTranslatorTest, EventsCarryProductKeyCodesAndUnshiftedCharacters)
{
    const Translator translator(*german);
    // Shift is held, yet the character expected below is a lower-case "y": it is looked up without
    // the modifiers.
    const auto zPosition = translator.translate({ x11(KEY_Z), control | shift });
    ASSERT_TRUE(zPosition);
    EXPECT_EQ(zPosition->type, ShortcutKeyEvent::Type::keyDown);
    EXPECT_EQ(zPosition->keyCode, 6) << "the code names the position, whatever the layout";
    EXPECT_EQ(zPosition->charactersIgnoringModifiers, QStringLiteral("y"));
    // Flags not named here are false, so the comparison also fails if the translator adds one.
    EXPECT_EQ(zPosition->modifierFlags, (ShortcutKeyEvent::ModifierFlags { .control = true, .shift = true }));

    // X11 reports the state from before the event, so the press of right Alt carries Control only.
    // The translator has to add the option flag itself.
    const auto rightAlt = translator.translate({ x11(KEY_RIGHTALT), control });
    ASSERT_TRUE(rightAlt);
    EXPECT_EQ(rightAlt->type, ShortcutKeyEvent::Type::flagsChanged);
    EXPECT_EQ(rightAlt->keyCode, HotkeyKeys::rightOptionKeyCode);
    EXPECT_EQ(rightAlt->modifierFlags, (ShortcutKeyEvent::ModifierFlags { .control = true, .option = true }));

    // The layout group of the event state picks the layout.
    const Translator switching(*both);
    EXPECT_EQ(switching.translate({ x11(KEY_Z), control })->charactersIgnoringModifiers, QStringLiteral("z"));
    EXPECT_EQ(switching.translate({ x11(KEY_Z), control | secondGroup })->charactersIgnoringModifiers,
        QStringLiteral("y"));

    // A key code without a product key code gives no event at all.
    EXPECT_EQ(translator.translate({ 3000, 0 }), std::nullopt);
}

TEST_F(X11ShortcutKeyEventTranslatorTest, FnFromTheMonitorIsTheFnShortcutOnPressOnly)
{
    const Translator translator(*us);
    // Control is held, yet the shortcut equals the plain default Fn. value() throws on a refusal,
    // so this also shows that the press is accepted.
    EXPECT_EQ(Mapper::shortcut(translator.translateFunctionKey(true, control)).value(),
        ProductShortcut::defaultFn());
    // A release is accepted but holds no shortcut, which differs from a refusal.
    EXPECT_EQ(Mapper::shortcut(translator.translateFunctionKey(false, 0)).value(), std::nullopt);
    EXPECT_EQ(Mapper::displayName(translator.translateFunctionKey(true, 0)), QStringLiteral("Fn"));
}

TEST(X11KeyCodeTableTest, SpecialKeysMapToTheCodesTheMapperNames)
{
    // The names follow Mac keyboards: Backspace is "Delete", Delete is "Forward Delete", Num Lock
    // is "Clear" and Insert is "Help". Each row passes through both tables, so a code changed in
    // just one of them fails here.
    const std::pair<quint32, const char*> keys[] = {
        { KEY_ENTER, "Return" },
        { KEY_TAB, "Tab" },
        { KEY_SPACE, "Space" },
        { KEY_BACKSPACE, "Delete" },
        { KEY_ESC, "Escape" },
        { KEY_NUMLOCK, "Clear" },
        { KEY_KPENTER, "Enter" },
        { KEY_INSERT, "Help" },
        { KEY_HOME, "Home" },
        { KEY_PAGEUP, "Page Up" },
        { KEY_DELETE, "Forward Delete" },
        { KEY_END, "End" },
        { KEY_PAGEDOWN, "Page Down" },
        { KEY_F1, "F1" },
        { KEY_F2, "F2" },
        { KEY_F3, "F3" },
        { KEY_F4, "F4" },
        { KEY_F5, "F5" },
        { KEY_F6, "F6" },
        { KEY_F7, "F7" },
        { KEY_F8, "F8" },
        { KEY_F9, "F9" },
        { KEY_F10, "F10" },
        { KEY_F11, "F11" },
        { KEY_F12, "F12" },
        { KEY_LEFT, "Left Arrow" },
        { KEY_RIGHT, "Right Arrow" },
        { KEY_DOWN, "Down Arrow" },
        { KEY_UP, "Up Arrow" },
    };
    for (const auto& [evdev, name] : keys) {
        SCOPED_TRACE(name);
        const std::optional<quint16> code = X11KeyCodeTable::productKeyCode(x11(evdev));
        // Stops the test before an empty code is dereferenced below.
        ASSERT_TRUE(code);
        EXPECT_EQ(Mapper::specialKeyName(*code), QString::fromLatin1(name));
    }
    EXPECT_EQ(X11KeyCodeTable::productKeyCode(x11(KEY_FN)), HotkeyKeys::functionKeyCode);
    EXPECT_EQ(X11KeyCodeTable::productKeyCode(x11(KEY_RIGHTALT)), HotkeyKeys::rightOptionKeyCode);
    EXPECT_EQ(X11KeyCodeTable::productKeyCode(x11(KEY_ESC)), HotkeyKeys::escapeKeyCode);
    // Key code 3 lies below the offset of 8 and has no evdev code. An unsigned 3 - 8 would wrap to
    // a huge number, so the table must answer with nothing.
    EXPECT_EQ(X11KeyCodeTable::productKeyCode(3), std::nullopt);
}

} // namespace
} // namespace vantro
