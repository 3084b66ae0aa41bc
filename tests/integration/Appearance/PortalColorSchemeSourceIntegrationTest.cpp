// The colour scheme as the desktop portal tells it, on the private session bus of the test:
// the value at start, and every later switch the portal announces with SettingChanged, which
// reaches the views through the installed appearance.
#include "Platform/Appearance/PortalColorSchemeSource.h"
#include "UI/Appearance.h"

#include "FakeSettingsPortal.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTimer>

#include <optional>

namespace vantro {
namespace {

using test::FakeSettingsPortal;

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

class PortalColorSchemeSourceIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }
};

// First in this executable on purpose: nothing of D-Bus has been used in the process yet, as
// at the application's start, when the source subscribes before any variant was ever read.
TEST_F(PortalColorSchemeSourceIntegrationTest, FollowsEverySwitchThePortalAnnouncesEvenWhenItStartsLater)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(FakeSettingsPortal::service));
    PortalColorSchemeSource source;
    EXPECT_TRUE(source.followsChanges());
    QSignalSpy changed(&source, &ColorSchemeSource::preferenceChanged);
    Appearance appearance(&source);

    FakeSettingsPortal portal;
    ASSERT_TRUE(portal.start());

    // This process learns who the new portal is from the bus's NameOwnerChanged, which QtDBus
    // takes in on its own thread: a switch announced in the instant the portal appears can
    // arrive before that and go unheard, as at a desktop's start. So the first switch (to
    // light) is announced until it is heard; a repeat of an unchanged value changes nothing.
    QTimer again;
    again.setInterval(20);
    QObject::connect(
        &again, &QTimer::timeout, [&portal] { portal.announce(appearanceNamespace, colorSchemeKey, uint(2)); });
    again.start();
    ASSERT_TRUE(test::runUntil([&] { return changed.count() >= 1; }));
    again.stop();
    EXPECT_EQ(source.preference(), ColorSchemePreference::preferLight);
    changed.clear();

    // Announcements of other settings come between the switches; were one of them taken for
    // the colour scheme, the preference would change once more than the switches say.
    const struct {
        const char* name;
        QString settingNamespace;
        QString key;
        uint value;
        std::optional<ColorSchemePreference> expected; // absent: to be ignored
    } steps[] = {
        { "to dark", appearanceNamespace, colorSchemeKey, 1, ColorSchemePreference::preferDark },
        { "another key", appearanceNamespace, QStringLiteral("accent-color"), 0, std::nullopt },
        { "another namespace", QStringLiteral("org.gnome.desktop.interface"), colorSchemeKey, 0,
            std::nullopt },
        { "to light", appearanceNamespace, colorSchemeKey, 2, ColorSchemePreference::preferLight },
        { "no preference", appearanceNamespace, colorSchemeKey, 0, ColorSchemePreference::noPreference },
        { "to dark again", appearanceNamespace, colorSchemeKey, 1, ColorSchemePreference::preferDark },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(portal.announce(step.settingNamespace, step.key, QVariant(step.value)));
        if (!step.expected)
            continue;
        ASSERT_TRUE(test::runUntil([&] { return changed.count() >= 1; }));
        // Signals arrive in order: everything announced before this switch has been handled.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(source.preference(), *step.expected);
        changed.clear();
    }
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
}

TEST_F(PortalColorSchemeSourceIntegrationTest, ReadsTheValueAtStartThenFollowsTheSwitch)
{
    FakeSettingsPortal portal;
    portal.settings[{ appearanceNamespace, colorSchemeKey }] = uint(1);
    ASSERT_TRUE(portal.start());

    PortalColorSchemeSource source;
    EXPECT_TRUE(source.followsChanges());
    Appearance appearance(&source);
    ASSERT_TRUE(test::runUntil([&] { return source.preference() == ColorSchemePreference::preferDark; }));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);

    QSignalSpy schemes(&appearance, &Appearance::colorSchemeChanged);
    ASSERT_TRUE(portal.announce(appearanceNamespace, colorSchemeKey, uint(2)));
    ASSERT_TRUE(test::runUntil([&] { return source.preference() == ColorSchemePreference::preferLight; }));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
    EXPECT_EQ(schemes.count(), 1);
}

} // namespace
} // namespace vantro
