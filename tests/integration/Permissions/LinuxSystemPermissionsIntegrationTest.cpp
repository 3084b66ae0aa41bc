// The permission readers against the real facilities desktop-session starts: a PulseAudio
// server whose default source is the virtual microphone "vmic", an X server (Xvfb offers
// XTEST) and the accessibility bus.
#include "Platform/Audio/PulseAudioConnection.h"
#include "Platform/Audio/PulseDefaultSourceMonitor.h"
#include "Platform/Permissions/LinuxSystemPermissions.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::runUntilFinished;

TEST(LinuxSystemPermissionsIntegrationTest, VirtualMicrophoneIsReady)
{
    auto server = std::make_shared<PulseAudioConnection>();
    auto monitor = std::make_shared<PulseDefaultSourceMonitor>(server);
    LinuxSystemPermissions permissions(LinuxSystemPermissions::systemReaders(server, monitor));
    EXPECT_TRUE(runUntilFinished(permissions.microphoneAuthorized(), 20s));
    EXPECT_TRUE(runUntilFinished(permissions.requestMicrophone(), 20s));
}

TEST(LinuxSystemPermissionsIntegrationTest, WithoutAnAudioServerTheMicrophoneIsNotReady)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/vantro-no-audio-server");
    {
        auto server = std::make_shared<PulseAudioConnection>();
        auto monitor = std::make_shared<PulseDefaultSourceMonitor>(server, 500ms);
        LinuxSystemPermissions permissions(LinuxSystemPermissions::systemReaders(server, monitor));
        EXPECT_FALSE(runUntilFinished(permissions.microphoneAuthorized(), 20s));
        EXPECT_FALSE(runUntilFinished(permissions.requestMicrophone(), 20s));
    }
    if (previous.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
}

TEST(LinuxSystemPermissionsIntegrationTest, X11WithTheAccessibilityBusIsReadyOnceEnabled)
{
    LinuxSystemPermissions permissions(LinuxSystemPermissions::systemReaders(nullptr, nullptr));
    const AccessibilityReading before = runUntilFinished(permissions.accessibility(), 10s);
    EXPECT_TRUE(before.sessionSupported);
    runUntilFinished(permissions.requestAccessibility(), 10s);
    EXPECT_EQ(runUntilFinished(permissions.accessibility(), 10s), (AccessibilityReading { true, true }));

    const ProductShortcut combination = *ProductShortcut::make(
        ProductShortcut::Key::standard(49, QStringLiteral("Space")), { ProductShortcut::Modifier::option });
    EXPECT_TRUE(permissions.shortcutUsable(combination));
}

} // namespace
} // namespace vantro
