#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;

TEST(AtspiKeyBindingTest, ReadsTheAcceleratorOfQtAndGtkBindings)
{
    const struct {
        QString binding;
        std::optional<QString> character;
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
