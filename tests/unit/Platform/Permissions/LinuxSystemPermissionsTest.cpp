// The Linux rules for each permission, over scripted readers.
#include "Platform/Permissions/LinuxSystemPermissions.h"
#include "Permissions/HardwareSupport.h"
#include "Platform/Audio/FakeAudioInputEngine.h"
#include "Platform/Audio/FakeDefaultAudioSourceMonitor.h"
#include "Support/CancellationError.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace vantro {
namespace {

using test::runUntilFinished;

// The format given to each fake engine: 48000 Hz, one channel, 16-bit samples.
const AudioFormat monoFormat { 48000, 1, AudioSampleFormat::Int16 };

struct Fixture {
    Fixture()
    {
        readers.audioSources = sources;
        readers.audioEngines = [this](const QString& name) -> std::shared_ptr<AudioInputEngine> {
            // Recorded before the check below, so opened counts failed attempts too, while engines
            // holds just those that were built.
            opened.push_back(name);
            if (!openable.contains(name))
                return nullptr;
            auto engine = std::make_shared<FakeAudioInputEngine>(monoFormat);
            // Copied into the engine as it is built, so a later change affects later engines only.
            engine->startSucceeds = startSucceeds;
            engines.push_back(engine);
            return engine;
        };
        readers.x11WithXTest = [this] { return x11; };
        readers.functionKeyReadable = [this] { return functionKey; };
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine, so the
        // readers must exist until the task is done.
        readers.accessibilityBusEnabled = [this]() -> QCoro::Task<bool> { co_return busEnabled; };
        // Sets the same flag that the reader above returns, so a request shows up in the next
        // accessibility read.
        readers.enableAccessibilityBus = [this]() -> QCoro::Task<> {
            busEnabled = true;
            co_return;
        };
    }

    std::shared_ptr<FakeDefaultAudioSourceMonitor> sources
        = std::make_shared<FakeDefaultAudioSourceMonitor>();
    QStringList openable;
    bool startSucceeds = true;
    std::vector<QString> opened;
    std::vector<std::shared_ptr<FakeAudioInputEngine>> engines;
    // Three answers: no value means no X11, false means X11 without XTEST, and true means both are
    // there.
    std::optional<bool> x11 = true;
    bool functionKey = false;
    bool busEnabled = false;
    LinuxSystemPermissions::Readers readers;
};

// The first field is 1 for each source, so two sources differ in name and description only, and a
// change of default has to be noticed from those.
DefaultAudioSource source(QString name)
{
    return { 1, name, name + QStringLiteral(" description") };
}

// Follows one object through a series of default sources. The count of opened names tells a fresh
// test open from a remembered answer: "mic" opens once, "broken" once by reading and once by
// request.
TEST(LinuxSystemPermissionsTest, MicrophoneIsADefaultInputThatOpens)
{
    Fixture f;
    LinuxSystemPermissions permissions(f.readers);
    // No default source: not ready, nothing opened.
    EXPECT_FALSE(runUntilFinished(permissions.microphoneAuthorized()));
    EXPECT_TRUE(f.opened.empty());

    f.sources->setDefaultSource(source(QStringLiteral("mic")));
    f.openable = { QStringLiteral("mic") };
    EXPECT_TRUE(runUntilFinished(permissions.microphoneAuthorized()));
    ASSERT_EQ(f.engines.size(), 1u);
    // The test open is closed again at once.
    EXPECT_EQ(f.engines[0]->startCount(), 1);
    // An engine left running or with its tap in place would keep the microphone in use after a
    // mere check.
    EXPECT_FALSE(f.engines[0]->isRunning());
    EXPECT_FALSE(f.engines[0]->hasTap());

    // The same source is not opened again on every read.
    EXPECT_TRUE(runUntilFinished(permissions.microphoneAuthorized()));
    EXPECT_EQ(f.opened.size(), 1u);

    // A new default source is tried once; one that does not start is not ready.
    f.sources->setDefaultSource(source(QStringLiteral("broken")));
    f.openable.append(QStringLiteral("broken"));
    f.startSucceeds = false;
    // The first read tries "broken" and fails, and the second repeats that answer without opening
    // it. Failures are remembered just as successes are.
    EXPECT_FALSE(runUntilFinished(permissions.microphoneAuthorized()));
    EXPECT_FALSE(runUntilFinished(permissions.microphoneAuthorized()));
    EXPECT_EQ(f.opened, (std::vector { QStringLiteral("mic"), QStringLiteral("broken") }));

    // A request opens it again now, and a read after it uses the new answer.
    f.startSucceeds = true;
    // A request skips the remembered failure and makes the third open. The read after it adds
    // none, so the count stays at 3.
    EXPECT_TRUE(runUntilFinished(permissions.requestMicrophone()));
    EXPECT_TRUE(runUntilFinished(permissions.microphoneAuthorized()));
    EXPECT_EQ(f.opened.size(), 3u);

    // A source the server cannot build an engine for is not ready.
    f.sources->setDefaultSource(source(QStringLiteral("gone")));
    // "gone" is not in openable, so the factory returns null and no engine is ever started.
    EXPECT_FALSE(runUntilFinished(permissions.requestMicrophone()));
}

// The application quits while the permission poll waits on the audio server: the read ends
// when the permissions go, rather than waiting for good on a job that answers too late.
TEST(LinuxSystemPermissionsTest, AReadStillWaitingOnTheAudioServerEndsWhenThePermissionsGo)
{
    Fixture f;
    f.sources->setDefaultSource(source(QStringLiteral("mic")));
    // Has to come before the read, or the read could finish before there is anything to cancel.
    f.sources->stall();
    auto permissions = std::make_unique<LinuxSystemPermissions>(f.readers);
    // A QCoro task starts running when it is called, so the read is under way before anything
    // awaits it.
    QCoro::Task<bool> read = permissions->microphoneAuthorized();
    f.sources->waitForStalledRead(); // the worker is inside the audio server's call

    permissions.reset();
    // The audio source is still stalled here, so the exception can come only from the permissions
    // going away, not from a late answer.
    EXPECT_THROW(runUntilFinished(std::move(read)), CancellationError);
    EXPECT_TRUE(f.opened.empty());
    f.sources->release(); // the job ends on its own; its answer is dropped
}

// The same when the application begins to quit and the permissions stay: the waiting read
// ends, and so does every later one, without asking the audio server again.
TEST(LinuxSystemPermissionsTest, StoppedReadsEndNowAndLaterOnesAtOnce)
{
    Fixture f;
    f.sources->setDefaultSource(source(QStringLiteral("mic")));
    f.sources->stall();
    LinuxSystemPermissions permissions(f.readers);
    QCoro::Task<bool> read = permissions.microphoneAuthorized();
    f.sources->waitForStalledRead();

    // The object stays alive here, so it has to remember that it was stopped.
    permissions.stopReads();
    EXPECT_THROW(runUntilFinished(std::move(read)), CancellationError);
    // Released before the request below, so that its failure cannot be blamed on a source that
    // still hangs.
    f.sources->release();
    // A request opens the source afresh in normal use, but after the stop it is refused as well,
    // and opened stays empty.
    EXPECT_THROW(runUntilFinished(permissions.requestMicrophone()), CancellationError);
    EXPECT_TRUE(f.opened.empty());
}

TEST(LinuxSystemPermissionsTest, AccessibilityNeedsX11WithXTestAndAnEnabledBus)
{
    struct Case {
        const char* name;
        std::optional<bool> x11;
        bool busEnabled;
        AccessibilityReading expected;
    };
    // The first expected value, trusted, needs X11, XTEST and the bus together. The second is true
    // whenever x11 holds a value, so X11 without XTEST gives false and true.
    const Case cases[] = {
        { "X11, XTEST, bus enabled", true, true, { true, true } },
        { "bus not enabled", true, false, { false, true } },
        { "no XTEST", false, true, { false, true } },
        { "not on X11", std::nullopt, true, { false, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.x11 = c.x11;
        f.busEnabled = c.busEnabled;
        LinuxSystemPermissions permissions(f.readers);
        EXPECT_EQ(runUntilFinished(permissions.accessibility()), c.expected);
    }

    // The request turns the bus on.
    Fixture f;
    // The fixture starts with X11 and XTEST present and the bus off, so the request is all that
    // can change the answer.
    LinuxSystemPermissions permissions(f.readers);
    EXPECT_FALSE(runUntilFinished(permissions.accessibility()).trusted);
    runUntilFinished(permissions.requestAccessibility());
    EXPECT_TRUE(runUntilFinished(permissions.accessibility()).trusted);
}

TEST(LinuxSystemPermissionsTest, ShortcutUsabilityDependsOnTheKey)
{
    const ProductShortcut combination = *ProductShortcut::make(
        ProductShortcut::Key::standard(49, QStringLiteral("Space")), { ProductShortcut::Modifier::option });
    const ProductShortcut rightOption = *ProductShortcut::make(ProductShortcut::Key::rightOption(), {});
    struct Case {
        const char* name;
        ProductShortcut shortcut;
        std::optional<bool> x11;
        bool functionKey;
        bool expected;
    };
    // Fn depends on the readable device alone and works without X11. A combination needs X11 but
    // not XTEST, so x11 set to false is enough. Right Option is refused even with everything
    // present.
    const Case cases[] = {
        { "Fn with a readable Fn device", ProductShortcut::defaultFn(), std::nullopt, true, true },
        { "Fn without one", ProductShortcut::defaultFn(), true, false, false },
        { "combination on X11", combination, false, false, true },
        { "combination without X11", combination, std::nullopt, true, false },
        { "right Option never", rightOption, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.x11 = c.x11;
        f.functionKey = c.functionKey;
        LinuxSystemPermissions permissions(f.readers);
        EXPECT_EQ(permissions.shortcutUsable(c.shortcut), c.expected);
    }
}

TEST(LinuxSystemPermissionsTest, SettingsPanelsStartWithFixedArguments)
{
    struct Case {
        const char* name;
        QStringList installed;
        ProductPermissionKind kind;
        std::optional<std::pair<QString, QStringList>> expected;
    };
    // The first row has both programs installed and expects the GNOME one, which fixes the order
    // of the search.
    const Case cases[] = {
        { "GNOME sound", { "gnome-control-center", "systemsettings" }, ProductPermissionKind::microphone,
            std::pair { QStringLiteral("/usr/bin/gnome-control-center"), QStringList { "sound" } } },
        { "GNOME accessibility", { "gnome-control-center" }, ProductPermissionKind::accessibility,
            std::pair {
                QStringLiteral("/usr/bin/gnome-control-center"), QStringList { "universal-access" } } },
        { "KDE sound", { "systemsettings" }, ProductPermissionKind::microphone,
            std::pair { QStringLiteral("/usr/bin/systemsettings"), QStringList { "kcm_pulseaudio" } } },
        { "KDE accessibility", { "systemsettings" }, ProductPermissionKind::accessibility,
            std::pair { QStringLiteral("/usr/bin/systemsettings"), QStringList { "kcm_access" } } },
        { "no panel", {}, ProductPermissionKind::microphone, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // An empty string means that the program was not found, as with
        // QStandardPaths::findExecutable.
        f.readers.findExecutable = [&](const QString& program) {
            return c.installed.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
        };
        std::vector<std::pair<QString, QStringList>> started;
        // Notes the command and reports success, so no real settings window opens during the
        // tests.
        f.readers.startDetached = [&](const QString& program, const QStringList& arguments) {
            started.emplace_back(program, arguments);
            return true;
        };
        // The choice of command is checked alone first, and then through openSettings, which must
        // start exactly that command once.
        EXPECT_EQ(LinuxSystemPermissions::settingsCommand(c.kind, f.readers.findExecutable), c.expected);
        LinuxSystemPermissions permissions(f.readers);
        EXPECT_EQ(permissions.openSettings(c.kind), c.expected.has_value())
            << "answers whether a panel started";
        if (c.expected)
            EXPECT_EQ(started, std::vector { *c.expected });
        else
            EXPECT_TRUE(started.empty());
    }

    // A panel that is installed but does not start counts as none.
    Fixture f;
    f.readers.findExecutable = [](const QString& program) { return QStringLiteral("/usr/bin/") + program; };
    f.readers.startDetached = [](const QString&, const QStringList&) { return false; };
    LinuxSystemPermissions permissions(f.readers);
    EXPECT_FALSE(permissions.openSettings(ProductPermissionKind::accessibility));
}

TEST(HardwareSupportTest, MachineArchitectureFromUname)
{
    struct utsname name { };
    ASSERT_EQ(::uname(&name), 0);
    EXPECT_EQ(HardwareSupport::currentMachineArchitecture(), QString::fromUtf8(name.machine));
    EXPECT_FALSE(HardwareSupport::currentMachineArchitecture().isEmpty());

    EXPECT_EQ(HardwareSupport::machineArchitecture(std::nullopt), QString());
    // The length is given because a plain C string would end at the first zero byte. All 11 bytes
    // go in, and the name ends at the first zero: "arm64".
    EXPECT_EQ(HardwareSupport::machineArchitecture(QByteArray("arm64\0\0junk", 11)), QStringLiteral("arm64"));
    EXPECT_EQ(HardwareSupport::machineArchitecture(QByteArray("x86_64")), QStringLiteral("x86_64"));
    EXPECT_EQ(HardwareSupport::machineArchitecture(QByteArray("\0", 1)), QString());
    // The byte 0xff is not valid UTF-8, so it becomes the replacement character and the rest of
    // the name is kept.
    EXPECT_EQ(HardwareSupport::machineArchitecture(QByteArray("a\xff")), QStringLiteral("a\uFFFD"));
}

} // namespace
} // namespace vantro
