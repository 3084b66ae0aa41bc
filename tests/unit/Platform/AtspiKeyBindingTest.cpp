/*
 * Checks how parseKeyBinding finds the Control shortcut in a toolkit's key binding text and splits
 * it into a character and a modifier number.
 */
#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;

TEST(AtspiKeyBindingTest, ReadsTheAcceleratorInEveryFormToolkitsWriteIt)
{
    // Only the part after the last semicolon counts: "v;<Alt>tv;" ends in an empty part and gives
    // nothing, with no fall back to the mnemonic. In "Ctrl++" the last plus is the character
    // itself.
    const struct {
        QString binding;
        std::optional<QString> character;
        // Control is required and not counted. Shift adds 1, Alt 2 and Super 4, so
        // <Control><Alt><Shift>v gives 1 + 2 = 3.
        std::optional<int> modifiers;
    } cases[] = {
        { u"<Control>v"_s, u"v"_s, 0 },
        { u"<Primary>V"_s, u"V"_s, 0 },
        { u"p;<Alt>e:p;<Control>v"_s, u"v"_s, 0 }, // GTK: mnemonic;path;accelerator
        { u"<Control><Shift>v"_s, u"v"_s, 1 },
        { u"<Alt>v"_s, std::nullopt, std::nullopt },
        { u"v"_s, std::nullopt, std::nullopt },
        { u""_s, std::nullopt, std::nullopt },
        { u"<Control>"_s, std::nullopt, std::nullopt },
        // LibreOffice's menus through its GTK 3 plugin
        { u"p;<Alt>ep;<Control>v"_s, u"v"_s, 0 },
        { u"s;<Alt>ess;<Shift><Control>v"_s, u"v"_s, 1 },
        { u"v;<Alt>tv;"_s, std::nullopt, std::nullopt },
        // Qt: "mnemonic;shortcut" in its own spelling
        { u"Ctrl+V"_s, u"V"_s, 0 },
        { u"Alt+P;Ctrl+V"_s, u"V"_s, 0 },
        { u"Ctrl+Shift+V"_s, u"V"_s, 1 },
        { u"Ctrl+Alt+V"_s, u"V"_s, 2 },
        { u"<Control><Alt><Shift>v"_s, u"v"_s, 3 },
        { u"<Control><Super>v"_s, u"v"_s, 4 },
        { u"Shift+Ins"_s, std::nullopt, std::nullopt },
        { u"Ctrl++"_s, u"+"_s, 0 },
        { u"Ctrl+"_s, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding.toStdString());
        const auto [character, modifiers] = AtspiAccessibilityDesktop::parseKeyBinding(c.binding);
        EXPECT_EQ(character, c.character);
        EXPECT_EQ(modifiers, c.modifiers);
    }
}

} // namespace
} // namespace vantro
