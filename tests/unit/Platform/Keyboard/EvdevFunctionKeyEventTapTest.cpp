/*
 * Runs the evdev tap against FIFOs in a temporary directory, from bytes on a descriptor up to the
 * trigger callback of HotkeyMonitor. FakeInputDirectory creates the nodes, writes input_event
 * records and supplies the probe; the fixture joins it to a tap and a monitor and counts triggers.
 * Reading happens in the event loop, so tests write, then run the loop until the expected state
 * shows. Recovery delays are mostly captured and run by hand, and only the production test waits
 * on real time. A node must be open in the tap before anything can be written to it.
 */
#include "Platform/Keyboard/EvdevFunctionKeyEventTap.h"
#include "Input/HotkeyMonitor.h"
#include "Input/HotkeyTapSafetyController.h"
#include "Input/ProductionFunctionKeyEventTap.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/input.h>

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <vector>

namespace vantro {
namespace {

using test::runUntil;

// The value initialisation leaves the timestamp at zero.
input_event raw(quint16 type, quint16 code, int value)
{
    input_event event {};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

input_event key(quint16 code, int value)
{
    return raw(EV_KEY, code, value);
}

// Puts a SYN_REPORT after every event, so each one forms a complete frame of its own: a press and
// a release become four records.
std::vector<input_event> framed(std::vector<input_event> events)
{
    std::vector<input_event> result;
    for (const auto& event : events) {
        result.push_back(event);
        result.push_back(raw(EV_SYN, SYN_REPORT, 0));
    }
    return result;
}

// A directory of FIFOs standing in for /dev/input: the tap reads them as it reads device
// nodes, and the test writes recorded input_event sequences into them. What each "device"
// can report comes from its name: event-fn* report KEY_FN, event-kbd* are keyboards
// without it, anything else is not a keyboard.
class FakeInputDirectory {
public:
    FakeInputDirectory() { EXPECT_TRUE(directory.isValid()); }
    ~FakeInputDirectory()
    {
        for (const auto& [name, fd] : writers)
            ::close(fd);
    }

    QString path() const { return directory.path(); }

    void add(const QString& name)
    {
        const QByteArray native = QFile::encodeName(directory.filePath(name));
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0) << std::strerror(errno);
    }

    // Connects the writing end; the tap must have the FIFO open already.
    bool connect(const QString& name)
    {
        const QByteArray native = QFile::encodeName(directory.filePath(name));
        // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while nobody has it open for
        // reading. The result therefore also tells whether the tap holds the node.
        const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        writers[name] = fd;
        return true;
    }

    // Connects on first use and keeps the descriptor for later calls, because closing the last
    // writer would look like an unplugged device to the reader. A failed assertion here leaves
    // only this function, not the calling test.
    void write(const QString& name, const std::vector<input_event>& events)
    {
        if (!writers.contains(name)) {
            ASSERT_TRUE(connect(name)) << "the tap does not have " << name.toStdString() << " open";
        }
        const auto bytes = static_cast<ssize_t>(events.size() * sizeof(input_event));
        // The few records written at a time stay below PIPE_BUF, so the FIFO takes them whole or
        // not at all.
        ASSERT_EQ(::write(writers[name], events.data(), static_cast<size_t>(bytes)), bytes);
    }

    // The FIFO nodes stay in the directory, so a later connect() depends only on whether a reader
    // is left.
    void disconnectAll()
    {
        for (const auto& [name, fd] : writers)
            ::close(fd);
        writers.clear();
    }

    // Like unplugging: the reader sees the end of the stream.
    void unplug(const QString& name)
    {
        ::close(writers[name]);
        // Forgetting the entry keeps the destructor from closing the same descriptor number a
        // second time.
        writers.erase(name);
        QFile::remove(directory.filePath(name));
    }

    // The tap hands over nothing but a descriptor, so the node's name is recovered from the link
    // under /proc/self/fd. The three values returned are: reports Fn, is a keyboard, has its Caps
    // Lock light on.
    static std::optional<EvdevDeviceCapabilities> probe(int fd)
    {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[4096];
        // readlink adds no terminating NUL, so the name is built from the returned length.
        const ssize_t length = ::readlink(link, target, sizeof target - 1);
        if (length < 0)
            return std::nullopt;
        const QString name = QFileInfo(QString::fromUtf8(target, length)).fileName();
        if (name.startsWith(QStringLiteral("event-fn")))
            return EvdevDeviceCapabilities { true, true, false };
        if (name.startsWith(QStringLiteral("event-kbd")))
            return EvdevDeviceCapabilities { false, true, name.contains(QStringLiteral("caps")) };
        return EvdevDeviceCapabilities { false, false, false };
    }

    // The destructor's body closes the writers before this member goes and removes the directory.
    QTemporaryDir directory;
    std::map<QString, int> writers;
};

class EvdevFunctionKeyEventTapTest : public ::testing::Test {
protected:
    // With the product's recovery on a recorded schedule, or with none.
    void makeTap(bool withRecovery = true)
    {
        EvdevFunctionKeyEventTap::Options options;
        options.directory = devices.path();
        options.probe = &FakeInputDirectory::probe;
        if (withRecovery) {
            // The scheduler only records each delay and action. A test can check the delay without
            // waiting and decide itself when, or whether, the action runs.
            options.recovery
                = HotkeyTapSafetyController::recovery([this](double delay, std::function<void()> action) {
                      scheduled.push_back({ delay, std::move(action) });
                  });
        }
        // The tap is shared with the monitor so that tests can look at its devices while the
        // monitor drives it.
        tap = std::make_shared<EvdevFunctionKeyEventTap>(std::move(options));
        monitor = std::make_unique<HotkeyMonitor>(tap);
    }

    bool startMonitor()
    {
        // The count is never reset here, so it carries on across a second start within one test.
        return monitor->start([this] { ++triggers; });
    }

    // Runs the loop until the trigger count reaches `expected`.
    bool waitForTriggers(int expected)
    {
        // Returns as soon as the count is reached; a test that must rule out extra triggers has to
        // compare the exact number afterwards.
        return runUntil([&] { return triggers >= expected; });
    }

    const std::vector<input_event> loneFn = framed({ key(KEY_FN, 1), key(KEY_FN, 0) });

    // Members are destroyed in reverse order, so the monitor and the tap are released before the
    // directory they read from.
    FakeInputDirectory devices;
    std::shared_ptr<EvdevFunctionKeyEventTap> tap;
    std::unique_ptr<HotkeyMonitor> monitor;
    int triggers = 0;
    struct Scheduled {
        double delay;
        std::function<void()> action;
    };
    std::vector<Scheduled> scheduled;
};

TEST_F(EvdevFunctionKeyEventTapTest, TheDeviceProbeRefusesWhatIsNotAnInputDevice)
{
    // One FIFO and one regular file with four zeroed records, both named like event nodes. Neither
    // answers evdev queries, so the name alone must not be enough.
    devices.add(QStringLiteral("event0"));
    QFile regular(devices.directory.filePath(QStringLiteral("event1")));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write(QByteArray(sizeof(input_event) * 4, '\0'));
    regular.close();
    for (const char* name : { "event0", "event1" }) {
        SCOPED_TRACE(name);
        const QByteArray path = QFile::encodeName(devices.directory.filePath(QString::fromLatin1(name)));
        // Without O_NONBLOCK, opening the FIFO for reading would wait for a writer that never
        // comes.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(EvdevDeviceCapabilities::probe(fd), std::nullopt);
        ::close(fd);
    }
    // With the production probe nothing there counts as a keyboard.
    EvdevFunctionKeyEventTap::Options options;
    // The probe is left at its default here, unlike in makeTap().
    options.directory = devices.path();
    EvdevFunctionKeyEventTap eventTap(std::move(options));
    EXPECT_FALSE(eventTap.canReadFunctionKey());
    EXPECT_FALSE(eventTap.start([](const HotkeyInputEvent&) { return HotkeyDecision::passThrough; }));
}

TEST_F(EvdevFunctionKeyEventTapTest, StartsOnlyWhenAKeyboardThatReportsFnCanBeRead)
{
    struct Case {
        const char* name;
        QStringList nodes;
        bool started;
        int openDevices;
    };
    // A keyboard without Fn is worth opening only beside one that has it: alone it gives no start
    // and no open device, while in the last case it is the second of the two devices held. The
    // mouse and the node not named event* are not kept.
    const Case cases[] = {
        { "no devices", {}, false, 0 },
        { "keyboards without Fn and a mouse", { "event-kbd0", "event-mouse1" }, false, 0 },
        { "a keyboard with Fn, one without, a mouse and a non-event node",
            { "event-fn0", "event-kbd1", "event-mouse2", "mouse0" }, true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInputDirectory directory;
        for (const auto& node : c.nodes)
            directory.add(node);
        EvdevFunctionKeyEventTap::Options options;
        options.directory = directory.path();
        options.probe = &FakeInputDirectory::probe;
        EvdevFunctionKeyEventTap eventTap(std::move(options));
        // Asked before start(), so the answer cannot come from devices that are already open.
        EXPECT_EQ(eventTap.canReadFunctionKey(), c.started);
        EXPECT_EQ(
            eventTap.start([](const HotkeyInputEvent&) { return HotkeyDecision::passThrough; }), c.started);
        EXPECT_EQ(eventTap.isActive(), c.started);
        EXPECT_EQ(eventTap.openDeviceCount(), c.openDevices);
        eventTap.stop();
        EXPECT_EQ(eventTap.openDeviceCount(), 0);
    }

    // A directory that does not exist is answered with false, like an empty one.
    EvdevFunctionKeyEventTap::Options missing;
    missing.directory = devices.path() + QStringLiteral("/absent");
    EXPECT_FALSE(EvdevFunctionKeyEventTap(std::move(missing)).canReadFunctionKey());
}

TEST_F(EvdevFunctionKeyEventTapTest, ALoneFnPressOnTheDeviceFiresOnce)
{
    devices.add(QStringLiteral("event-fn0"));
    makeTap();
    ASSERT_TRUE(startMonitor());

    devices.write(QStringLiteral("event-fn0"), loneFn);
    ASSERT_TRUE(waitForTriggers(1));
    // The wait ends at the first trigger; one more turn of the loop gives a second one the chance
    // to show before the exact count is checked.
    test::runOneTurn();
    EXPECT_EQ(triggers, 1);
}

TEST_F(EvdevFunctionKeyEventTapTest, AKeyOrModifierFromAnyKeyboardCancelsTheFnPress)
{
    devices.add(QStringLiteral("event-fn0"));
    devices.add(QStringLiteral("event-kbd1"));
    makeTap();
    ASSERT_TRUE(startMonitor());
    const QString fnKeyboard = QStringLiteral("event-fn0");
    const QString other = QStringLiteral("event-kbd1");

    struct Case {
        const char* name;
        std::vector<input_event> onOther;
    };
    const Case cases[] = {
        { "a key typed", framed({ key(KEY_A, 1), key(KEY_A, 0) }) },
        { "Shift pressed and released", framed({ key(KEY_LEFTSHIFT, 1), key(KEY_LEFTSHIFT, 0) }) },
        { "a key the product has no code for",
            framed({ key(KEY_BRIGHTNESSUP, 1), key(KEY_BRIGHTNESSUP, 0) }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two keyboards are separate FIFOs with no order between them. Each step therefore
        // waits until the policy shows its effect before the next is written; otherwise the other
        // key could be read before Fn goes down.
        devices.write(fnKeyboard, framed({ key(KEY_FN, 1) }));
        ASSERT_TRUE(runUntil([&] { return monitor->policy().functionPressed(); }));
        devices.write(other, c.onOther);
        // The press stops being a candidate as soon as the other key arrives, while Fn is still
        // held, so the release that follows cannot fire.
        ASSERT_TRUE(runUntil([&] { return !monitor->policy().standaloneCandidate(); }));
        devices.write(fnKeyboard, framed({ key(KEY_FN, 0) }));
        ASSERT_TRUE(runUntil([&] { return !monitor->policy().functionPressed(); }));
        EXPECT_EQ(triggers, 0);
    }

    // The same press alone does fire.
    devices.write(fnKeyboard, loneFn);
    EXPECT_TRUE(waitForTriggers(1));
}

TEST_F(EvdevFunctionKeyEventTapTest, CapsLockOnWhenADeviceOpensMakesFnNoLonePress)
{
    devices.add(QStringLiteral("event-fn0"));
    devices.add(QStringLiteral("event-kbd-caps1"));
    makeTap();
    // Straight on the tap, so the test sees every event it delivers.
    std::vector<HotkeyInputEvent> seen;
    // Takes the monitor's part: the callback feeds each event to the policy and returns its
    // decision to the tap.
    FunctionKeyPolicy::State policy;
    ASSERT_TRUE(tap->start([&](const HotkeyInputEvent& event) {
        seen.push_back(event);
        const auto decision = policy.update(event);
        if (decision == HotkeyDecision::triggerAndSuppress)
            ++triggers;
        return decision;
    }));
    const auto fnDown = HotkeyInputEvent::flagsChanged(63, HotkeyKeys::functionFlag);
    const auto fnDownWithCaps
        = HotkeyInputEvent::flagsChanged(63, HotkeyKeys::functionFlag | HotkeyKeys::capsLockFlag);
    const auto capsOff = HotkeyInputEvent::flagsChanged(0x39, 0);

    devices.write(QStringLiteral("event-fn0"), loneFn);
    // A lone press delivers two events, down and up; the report frames deliver none. So the count
    // goes to 2, to 3 with the light, and to 5 after the second press.
    ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }));
    // No LED event was written before this: the flag comes from the probe, which reports the light
    // as on for the "caps" node.
    EXPECT_EQ(seen[0], fnDownWithCaps);
    EXPECT_EQ(triggers, 0);

    // The light goes off: the next lone press fires.
    devices.write(QStringLiteral("event-kbd-caps1"), { raw(EV_LED, LED_CAPSL, 0) });
    ASSERT_TRUE(runUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], capsOff);
    devices.write(QStringLiteral("event-fn0"), loneFn);
    ASSERT_TRUE(runUntil([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen[3], fnDown);
    // Only the second press counts, as the first one carried the Caps Lock flag.
    EXPECT_EQ(triggers, 1);
}

TEST_F(EvdevFunctionKeyEventTapTest, FollowsKeyboardsPluggedInAndOut)
{
    devices.add(QStringLiteral("event-fn0"));
    makeTap();
    ASSERT_TRUE(startMonitor());
    ASSERT_EQ(tap->openDeviceCount(), 1);

    devices.add(QStringLiteral("event-fn7"));
    // Nothing tells the tap about the new node; it has to notice the change in the directory by
    // itself.
    ASSERT_TRUE(runUntil([&] { return tap->openDeviceCount() == 2; }));
    devices.write(QStringLiteral("event-fn7"), loneFn);
    ASSERT_TRUE(waitForTriggers(1));

    // The keyboard is pulled out while its Fn key is held, so no release ever arrives from it.
    devices.write(QStringLiteral("event-fn0"), framed({ key(KEY_FN, 1) }));
    ASSERT_TRUE(runUntil([&] { return monitor->policy().functionPressed(); }));
    devices.unplug(QStringLiteral("event-fn0"));
    ASSERT_TRUE(runUntil([&] { return tap->openDeviceCount() == 1; }));
    EXPECT_TRUE(tap->isActive());
    EXPECT_TRUE(scheduled.empty()) << "an unplugged keyboard is not a failure";
}

TEST_F(EvdevFunctionKeyEventTapTest, DroppedEventsTearTheTapDownAndReinstallItAfterTheBackOff)
{
    devices.add(QStringLiteral("event-fn0"));
    makeTap();
    ASSERT_TRUE(startMonitor());

    // The kernel sends SYN_DROPPED when its buffer overflowed and events were lost. A missed
    // release could be among them, so key state gathered so far can no longer be relied on.
    devices.write(QStringLiteral("event-fn0"), { raw(EV_SYN, SYN_DROPPED, 0) });
    ASSERT_TRUE(runUntil([&] { return !tap->isActive(); }));
    EXPECT_EQ(tap->openDeviceCount(), 0);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].delay, 0.25);

    // Running the stored action stands for the 0.25 s having passed.
    scheduled[0].action();
    ASSERT_TRUE(tap->isActive());
    ASSERT_EQ(tap->openDeviceCount(), 1);
    // The writer stayed connected, so the reopened reader gets what it writes next.
    devices.write(QStringLiteral("event-fn0"), loneFn);
    EXPECT_TRUE(waitForTriggers(1));
}

TEST_F(EvdevFunctionKeyEventTapTest, WithoutARecoveryDroppedEventsLeaveTheTapDownUntilTheNextStart)
{
    devices.add(QStringLiteral("event-fn0"));
    makeTap(false);
    ASSERT_TRUE(startMonitor());

    devices.write(QStringLiteral("event-fn0"), { raw(EV_SYN, SYN_DROPPED, 0) });
    ASSERT_TRUE(runUntil([&] { return !tap->isActive(); }));
    EXPECT_EQ(tap->openDeviceCount(), 0);
    EXPECT_TRUE(scheduled.empty());

    // Started again without a stop() in between: a tap that went down by itself must accept a new
    // start.
    ASSERT_TRUE(startMonitor());
    ASSERT_EQ(tap->openDeviceCount(), 1);
    devices.write(QStringLiteral("event-fn0"), loneFn);
    EXPECT_TRUE(waitForTriggers(1));
}

// The tap the product builds for itself carries the back-off on real timers: after dropped
// events it is down, and it comes back by itself after the first delay (0.25 s).
TEST_F(EvdevFunctionKeyEventTapTest, TheProductionTapComesBackByItselfAfterDroppedEvents)
{
    devices.add(QStringLiteral("event-fn0"));
    EvdevFunctionKeyEventTap::Options options;
    options.directory = devices.path();
    options.probe = &FakeInputDirectory::probe;
    // A recovery that fails the test when it is called, which shows that the factory puts its own
    // in place of the one passed in.
    options.recovery = [](HotkeyTapRecovering::TrustCheck) -> std::unique_ptr<HotkeyTapRecovering> {
        ADD_FAILURE() << "the caller's recovery is replaced by the product's";
        return nullptr;
    };
    // Stored in the fixture's members so that startMonitor() and waitForTriggers() work on this
    // tap as well.
    tap = makeProductionFunctionKeyEventTap(std::move(options));
    monitor = std::make_unique<HotkeyMonitor>(tap);
    ASSERT_TRUE(startMonitor());

    devices.write(QStringLiteral("event-fn0"), { raw(EV_SYN, SYN_DROPPED, 0) });
    ASSERT_TRUE(runUntil([&] { return !tap->isActive(); }));
    QElapsedTimer down;
    down.start();
    EXPECT_EQ(tap->openDeviceCount(), 0);
    ASSERT_TRUE(runUntil([&] { return tap->isActive(); }, std::chrono::seconds(5)))
        << "the production tap stayed down";
    // The clock starts only once the loop has noticed that the tap is down, when part of the 250
    // ms may already be gone. Hence the lower bound of 200.
    EXPECT_GE(down.elapsed(), 200) << "re-installed before the first back-off delay";
    ASSERT_EQ(tap->openDeviceCount(), 1);
    devices.write(QStringLiteral("event-fn0"), loneFn);
    EXPECT_TRUE(waitForTriggers(1));
}

TEST_F(EvdevFunctionKeyEventTapTest, AStopClosesEveryDeviceAndVoidsAPendingReinstall)
{
    devices.add(QStringLiteral("event-fn0"));
    makeTap();
    ASSERT_TRUE(startMonitor());
    devices.write(QStringLiteral("event-fn0"), { raw(EV_SYN, SYN_DROPPED, 0) });
    ASSERT_TRUE(runUntil([&] { return scheduled.size() == 1; }));

    monitor->stop();
    // The action was scheduled before the stop and still runs late, as a real timer might; it must
    // find itself void and open nothing.
    scheduled[0].action();
    EXPECT_FALSE(tap->isActive());
    EXPECT_EQ(tap->openDeviceCount(), 0);

    // Nothing has the node open for reading any more.
    devices.disconnectAll();
    // With no reader left the open fails, which confirms from outside the tap that its descriptor
    // is really closed.
    EXPECT_FALSE(devices.connect(QStringLiteral("event-fn0")));
}

} // namespace
} // namespace vantro
