/*
 * Checks the parts of the X11 shortcut registrar that work without a display: the translation of
 * modifiers into X11 mask bits, and the reason given when a registration is refused. No shortcut
 * is ever grabbed, so the callbacks must stay silent.
 */
#include "Platform/Keyboard/X11ProductStandardShortcutRegistrar.h"

#include <gtest/gtest.h>

#include <xcb/xproto.h>

namespace vantro {
namespace {

using Key = ProductShortcut::Key;
using Modifier = ProductShortcut::Modifier;
using Registrar = X11ProductStandardShortcutRegistrar;

TEST(X11ProductStandardShortcutRegistrarTest, MapsModifiersToX11Masks)
{
    struct Case {
        QList<Modifier> modifiers;
        quint16 mask;
    };
    // Fn has no X11 modifier bit and adds nothing: shift, command and function together give just
    // the Shift and Mod4 bits.
    const Case cases[] = {
        { {}, 0 },
        { { Modifier::control }, XCB_MOD_MASK_CONTROL },
        { { Modifier::option }, XCB_MOD_MASK_1 },
        { { Modifier::shift }, XCB_MOD_MASK_SHIFT },
        { { Modifier::command }, XCB_MOD_MASK_4 },
        { { Modifier::function }, 0 },
        { { Modifier::control, Modifier::option }, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 },
        { { Modifier::shift, Modifier::command, Modifier::function }, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modifiers.size());
        EXPECT_EQ(Registrar::modifierMask(c.modifiers), c.mask);
    }
}

TEST(X11ProductStandardShortcutRegistrarTest, RefusesLoneKeysAndNeedsAnX11Connection)
{
    // These suites run on the offscreen platform: the application has no X11 connection.
    Registrar registrar;
    bool called = false;
    // A key without modifiers is refused as unsupported even though the connection is missing as
    // well, so that check comes first.
    EXPECT_EQ(registrar.start(ProductShortcut::defaultFn(), [&] { called = true; }),
        ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unsupported));
    EXPECT_EQ(registrar.start(*ProductShortcut::make(Key::rightOption(), {}), [&] { called = true; }),
        ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unsupported));
    // Control with Space passes the check for lone keys and fails only on the missing connection,
    // hence the different reason.
    EXPECT_EQ(registrar.start(
                  *ProductShortcut::make(Key::standard(49, QStringLiteral("Space")), { Modifier::control }),
                  [&] { called = true; }),
        ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unavailable));
    // Stopping must be harmless when no start has succeeded.
    registrar.stop();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace vantro
