// The permission readers against the real facilities desktop-session starts: a PulseAudio
// server whose default source is the virtual microphone "vmic" (and, with that input removed,
// a server with nothing but a speaker's monitor), an X server (Xvfb offers XTEST) and the
// accessibility bus.
#include "Permissions/ProductPermissionService.h"
#include "Permissions/UserDefaultsVoiceTestCompletionStore.h"
#include "Platform/Audio/PulseAudioConnection.h"
#include "Platform/Audio/PulseDefaultSourceMonitor.h"
#include "Platform/Permissions/LinuxSystemPermissions.h"
#include "Product/ProductPresentation.h"
#include "support/EventLoop.h"
#include "unit/Product/ProductCoordinatorFixture.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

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

// pactl with `arguments`; its output, or nothing when it failed.
std::optional<QString> pactl(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("pactl"), arguments);
    if (!tool.waitForFinished(10'000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The session's server as a machine without a microphone has it: the virtual input is
// removed, leaving the null sink, whose monitor the server then makes the default source.
// The input comes back, and the default with it, when the test ends.
class WithoutARealInput {
public:
    WithoutARealInput()
    {
        const std::optional<QString> modules
            = pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") });
        for (const QString& line : modules.value_or(QString()).split(u'\n')) {
            if (line.contains(QStringLiteral("module-remap-source")))
                m_removed = pactl({ QStringLiteral("unload-module"), line.section(u'\t', 0, 0) }).has_value();
        }
    }
    ~WithoutARealInput() { restore(); }

    bool removed() const { return m_removed; }

    void restore()
    {
        if (!std::exchange(m_removed, false))
            return;
        pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
            QStringLiteral("master=vsink.monitor"), QStringLiteral("source_name=vmic"),
            QStringLiteral("source_properties=device.description=VirtualMic") });
        pactl({ QStringLiteral("set-default-source"), QStringLiteral("vmic") });
    }

private:
    bool m_removed = false;
};

// What the server offers when only a speaker's monitor is left is not a microphone: the
// microphone needs setup (the onboarding's card says so instead of "Authorized"), and a real
// input coming back is the microphone again, even while the server keeps the monitor as its
// default.
TEST(LinuxSystemPermissionsIntegrationTest, ASpeakersMonitorIsNotAMicrophone)
{
    WithoutARealInput noMicrophone;
    ASSERT_TRUE(noMicrophone.removed()) << "the session's virtual input could not be removed";
    ASSERT_EQ(pactl({ QStringLiteral("get-default-source") }), QStringLiteral("vsink.monitor"));

    auto server = std::make_shared<PulseAudioConnection>();
    auto monitor = std::make_shared<PulseDefaultSourceMonitor>(server);
    LinuxSystemPermissions permissions(LinuxSystemPermissions::systemReaders(server, monitor));
    EXPECT_EQ(monitor->currentDefaultSource(), std::nullopt);
    EXPECT_FALSE(runUntilFinished(permissions.microphoneAuthorized(), 20s));
    EXPECT_FALSE(runUntilFinished(permissions.requestMicrophone(), 20s));

    // The onboarding, over the same readers, stays on its microphone step and says so.
    InMemoryUserDefaults defaults;
    auto service = std::make_shared<ProductPermissionService>(
        std::make_shared<UserDefaultsVoiceTestCompletionStore>(defaults),
        std::make_shared<LinuxSystemPermissions>(LinuxSystemPermissions::systemReaders(server, monitor)),
        [] { return ProductShortcut::defaultFn(); });
    const ProductPermissionSnapshot snapshot = runUntilFinished(service->snapshot(), 20s);
    EXPECT_EQ(snapshot.microphone, ProductSetupState::needsSetup);
    const OnboardingPresentation step = ProductPresentation::onboarding(
        ProductOnboardingStep::microphone, ProductShortcut::defaultFn(), snapshot, VantroLanguage::english);
    EXPECT_EQ(step.cardDetail, QStringLiteral("Not authorized · Click to open System Settings"));

    // A real input again, the monitor still the server's default: that input is the microphone.
    noMicrophone.restore();
    ASSERT_TRUE(pactl({ QStringLiteral("set-default-source"), QStringLiteral("vsink.monitor") }).has_value());
    ASSERT_TRUE(test::runUntil(
        [&] {
            const std::optional<DefaultAudioSource> source = monitor->currentDefaultSource();
            return source && source->name == u"vmic";
        },
        10s));
    EXPECT_TRUE(runUntilFinished(permissions.requestMicrophone(), 20s));
    pactl({ QStringLiteral("set-default-source"), QStringLiteral("vmic") });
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

// The session's accessibility switch as another client (a settings panel, dbus-send) reads
// and sets it.
std::optional<bool> accessibilitySwitch()
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toBool();
}

bool setAccessibilitySwitch(bool enabled)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// The real permissions of this session, except the microphone, which is not the point here.
class MicrophoneGrantedPermissions final : public SystemPermissions {
public:
    QCoro::Task<bool> microphoneAuthorized() override { co_return true; }
    QCoro::Task<bool> requestMicrophone() override { co_return true; }
    QCoro::Task<AccessibilityReading> accessibility() override { return m_linux.accessibility(); }
    QCoro::Task<> requestAccessibility() override { return m_linux.requestAccessibility(); }
    bool shortcutUsable(const ProductShortcut& shortcut) override { return m_linux.shortcutUsable(shortcut); }
    bool openSettings(ProductPermissionKind kind) override { return m_linux.openSettings(kind); }

private:
    LinuxSystemPermissions m_linux { LinuxSystemPermissions::systemReaders(nullptr, nullptr) };
};

// The onboarding's accessibility button, pressed on a session whose accessibility is off,
// turns the session's switch on itself (no settings panel runs here) and the flow moves on.
TEST(LinuxSystemPermissionsIntegrationTest, TheOnboardingAccessibilityButtonTurnsTheSwitchOn)
{
    ASSERT_TRUE(setAccessibilitySwitch(false));
    ASSERT_EQ(accessibilitySwitch(), false);

    InMemoryUserDefaults defaults;
    const ProductShortcut combination = *ProductShortcut::make(
        ProductShortcut::Key::standard(49, QStringLiteral("Space")), { ProductShortcut::Modifier::option });
    test::CoordinatorFixture f;
    f.realPermissions = std::make_shared<ProductPermissionService>(
        std::make_shared<UserDefaultsVoiceTestCompletionStore>(defaults),
        std::make_shared<MicrophoneGrantedPermissions>(), [combination] { return combination; });
    f.recreate();
    f.session->onRestore
        = []() -> QCoro::Task<std::optional<AccountSummary>> { co_return test::accountWithIdentity(); };
    runUntilFinished(f.c().launch(), 20s);
    ASSERT_EQ(f.c().phase(), ProductPhase::onboarding(ProductOnboardingStep::accessibility));

    const OnboardingPresentation step = ProductPresentation::onboarding(
        ProductOnboardingStep::accessibility, combination, f.c().permissionSnapshot(), f.c().language());
    runUntilFinished(f.c().performOnboardingAction(step.actionKind), 20s);
    EXPECT_EQ(accessibilitySwitch(), true) << "the button set org.a11y.Status.IsEnabled";
    EXPECT_EQ(f.c().permissionSnapshot().accessibility, ProductSetupState::ready);
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(ProductOnboardingStep::voiceTest));
    EXPECT_FALSE(f.c().accessibilitySettingsUnavailable());
}

} // namespace
} // namespace vantro
