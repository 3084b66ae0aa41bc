// The reduce-motion setting as the desktop portal carries it (org.gnome.desktop.interface
// enable-animations), on the private session bus of the test: the value at start, every later
// change, and no reduction wherever the portal does not say "animations off".
#include "Platform/Appearance/PortalColorSchemeSource.h"
#include "Platform/Appearance/PortalReduceMotionSource.h"

#include "FakeSettingsPortal.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <optional>

namespace vantro {
namespace {

using test::FakeSettingsPortal;

const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

class PortalReduceMotionSourceIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(portal.start());
    }

    // Lets everything the portal has sent so far reach this process: a colour-scheme switch
    // announced now arrives after it, over the same connection, and is heard by a source of
    // its own.
    void drainThePortal(uint scheme)
    {
        PortalColorSchemeSource marker;
        ASSERT_TRUE(portal.announce(appearanceNamespace, colorSchemeKey, scheme));
        ASSERT_TRUE(test::runUntil([&] { return marker.preference() != ColorSchemePreference::noPreference; }));
    }

    FakeSettingsPortal portal;
};

TEST_F(PortalReduceMotionSourceIntegrationTest, ReadsTheSettingAtStartThenFollowsItsChanges)
{
    portal.settings[{ interfaceNamespace, animationsKey }] = false;
    PortalReduceMotionSource source;
    EXPECT_TRUE(source.followsChanges());
    ASSERT_TRUE(test::runUntil([&] { return source.reducesMotion(); }));

    // Announcements of other settings come between the changes; were one of them taken for
    // this one, the answer would change where the table says it stays.
    const struct {
        const char* name;
        QString settingNamespace;
        QString key;
        QVariant value;
        bool reduces;
    } steps[] = {
        { "animations on", interfaceNamespace, animationsKey, true, false },
        { "another key, off", interfaceNamespace, QStringLiteral("enable-hot-corners"), false, false },
        { "another namespace, off", QStringLiteral("org.gnome.desktop.a11y"), animationsKey, false, false },
        { "animations off", interfaceNamespace, animationsKey, false, true },
        { "not a truth value", interfaceNamespace, animationsKey, QStringLiteral("false"), false },
        { "animations off again", interfaceNamespace, animationsKey, false, true },
    };
    uint scheme = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(portal.announce(step.settingNamespace, step.key, step.value));
        drainThePortal(scheme);
        scheme = scheme == 1 ? 2 : 1;
        EXPECT_EQ(source.reducesMotion(), step.reduces);
    }
}

// A portal without the setting (a desktop that does not carry GNOME's interface settings) and
// one that answers something other than a truth value: no reduction, once the answer is in.
TEST_F(PortalReduceMotionSourceIntegrationTest, APortalWithoutABooleanSettingMeansNoReduction)
{
    const struct {
        const char* name;
        std::optional<QVariant> value; // absent: the portal does not carry the setting
    } cases[] = {
        { "not carried", std::nullopt },
        { "a text", QVariant(QStringLiteral("false")) },
        { "a number", QVariant(uint(0)) },
    };
    uint scheme = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.settings.remove({ interfaceNamespace, animationsKey });
        if (c.value)
            portal.settings[{ interfaceNamespace, animationsKey }] = *c.value;
        const int readsBefore = portal.reads;
        PortalReduceMotionSource source;
        ASSERT_TRUE(test::runUntil([&] { return portal.reads == readsBefore + 1; }));
        // The answer was sent before this switch, over the same connection: it is in.
        drainThePortal(scheme);
        scheme = scheme == 1 ? 2 : 1;
        EXPECT_FALSE(source.reducesMotion());

        // The source still follows the portal.
        ASSERT_TRUE(portal.announce(interfaceNamespace, animationsKey, false));
        EXPECT_TRUE(test::runUntil([&] { return source.reducesMotion(); }));
    }
}

} // namespace
} // namespace vantro
