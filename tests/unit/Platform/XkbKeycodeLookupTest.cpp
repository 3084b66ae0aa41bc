#include "Platform/Keyboard/XkbKeyboardLayout.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace vantro {
namespace {

// Evdev keycodes as X11 numbers them (evdev code + 8).
constexpr quint32 keyV = 55;
constexpr quint32 leftControl = 37;
constexpr quint32 leftShift = 50;

TEST(XkbKeycodeLookupTest, FindsTheLatinKeyInWhicheverGroupCarriesIt)
{
    const struct {
        const char* layout;
        const char* variant;
        quint32 keysym;
        std::optional<quint32> keycode;
    } cases[] = {
        { "us", "", XKB_KEY_v, keyV },
        { "us,ru", "", XKB_KEY_v, keyV },
        { "ru,us", "", XKB_KEY_v, keyV }, // only the second group is Latin
        { "us", "dvorak", XKB_KEY_v, 60 }, // Dvorak's "v" sits on the period key
        { "ru,us", "", XKB_KEY_Control_L, leftControl },
        { "ru,us", "", XKB_KEY_Shift_L, leftShift },
        { "ru", "", XKB_KEY_v, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.variant);
        const auto layout
            = XkbKeyboardLayout::fromNames(QString::fromLatin1(c.layout), QString::fromLatin1(c.variant));
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->keycodeForKeysym(c.keysym), c.keycode);
    }
}

} // namespace
} // namespace vantro
