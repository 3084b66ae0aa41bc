// Applications on the accessibility bus that answer as huge or hostile ones would (tens of
// thousands of matches or children, answers of megabytes, a registry that stopped) must not
// stall the main thread, hold on to memory, or make a capture overrun its bound. The main
// thread's longest gap is measured here, in the process that asks, by a timer that notes how
// long the event loop went without turning; the hostile program counts the questions it was
// asked.
#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"
#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiFocusScout.h"
#include "Platform/Process/ProcfsProcessTable.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/FocusedTextTargetHandler.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"
#include "support/ProcessStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>
#include <sanitizer/allocator_interface.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The longest stretch the event loop goes without turning while it runs.
class GapMeter {
public:
    GapMeter()
    {
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_ticker.start();
    }
    qint64 longest() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_ticker;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// The memory this process holds, in megabytes: under AddressSanitizer the bytes allocated and
// not yet freed (its resident set also counts the quarantine of freed blocks, which says
// nothing about what the code keeps), elsewhere the resident set.
double heldMegabytes()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#endif
#endif
    const QByteArray status = test::processEntry(::getpid(), "status");
    const QRegularExpressionMatch match
        = QRegularExpression(u"VmRSS:\\s+(\\d+) kB"_s).match(QString::fromLatin1(status));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0.0;
}

QString hostileProgram()
{
    return qEnvironmentVariable("VANTRO_SOURCE_DIR")
        + u"/tests/integration/HostileAccessibility/hostile_application.py"_s;
}

// The hostile program, started with `arguments` and registered on the bus.
class HostileApplication : public test::ChildProgram {
public:
    explicit HostileApplication(const QStringList& arguments)
        : ChildProgram(u"/usr/bin/python3"_s, QStringList { hostileProgram() } + arguments)
    {
    }

    bool waitUntilRegistered()
    {
        return test::runUntil([&] { return lines.filter(u"READY "_s).size() == 1; }, 30s);
    }

    // How many questions it has answered so far.
    std::optional<int> answered()
    {
        const qsizetype before = lines.size();
        ::kill(pid(), SIGUSR1);
        if (!test::runUntil([&] { return lines.size() > before && lines.last().startsWith(u"CALLS "_s); }, 10s))
            return std::nullopt;
        return lines.last().mid(6).toInt();
    }
};

// A real GTK field in front, to capture while the hostile program is on the bus.
class Entry : public test::ChildProgram {
public:
    Entry()
        : ChildProgram(u"yad"_s, { u"--entry"_s, u"--title=ordinary field"_s }, environment())
    {
    }

private:
    static QProcessEnvironment environment()
    {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        result.remove(u"NO_AT_BRIDGE"_s);
        return result;
    }
};

class HostileAccessibilityIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(u"yad"_s).isEmpty())
            GTEST_SKIP() << "yad is not installed";
        if (QProcess::execute(u"/usr/bin/python3"_s, { u"-c"_s, u"import dbus, gi"_s }) != 0)
            GTEST_SKIP() << "python3-dbus and python3-gi are not installed";
        desktop = std::make_shared<AtspiAccessibilityDesktop>();
        desktop->prepareAccessibility(0);
        handler = std::make_unique<FocusedTextTargetHandler>(FocusedTextTargetHandler::Collaborators {
            desktop, std::make_shared<ProcfsProcessTable>(), diagnostics, {}, {}, {}, {}, {} });
    }

    bool waitUntilFront(qint32 pid)
    {
        return test::runUntil([&] { return desktop->frontmostProcessIdentifier() == pid; }, 30s);
    }

    // One capture as the application makes it at a press; its time, the outcome's target
    // discarded.
    qint64 timedCapture(DictationTargetCaptureOutcome* outcome = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        const DictationTargetCaptureOutcome captured = handler->capture();
        const qint64 elapsed = timer.elapsed();
        if (captured.target())
            handler->discard(*captured.target());
        if (outcome)
            *outcome = captured;
        return elapsed;
    }

    std::shared_ptr<AtspiAccessibilityDesktop> desktop;
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::unique_ptr<FocusedTextTargetHandler> handler;
};

// The main thread's longest gap while nothing but the background work runs. The product keeps
// it within 50 ms; a sanitized build on a machine busy with other work stretches every gap,
// the paste suite's included, so the suite holds it to 100 ms, as that suite does, and prints
// the figure. Without the bounds these gaps lasted seconds.
constexpr qint64 idleGapBound = 100;
// A capture's questions end within the check's bound (200 ms) and the microphone opens right
// after it; the rest of a capture is local work (the process table, the X server) and the
// handling of what was answered, which a sanitized build on a busy machine stretches to a few
// hundred milliseconds. The suite prints each figure and holds a capture to well under a
// second: without the bounds one took many seconds.
constexpr qint64 captureBound = 800;
constexpr double memoryGrowthBound = 30.0;

// An application with no window of its own that answers a query for focused objects with
// 50,000 of them: it cannot hold the focus, so nothing walks it, whatever it answers and
// however often it joins; a capture into the field in front meanwhile keeps its bound.
TEST_F(HostileAccessibilityIntegrationTest, AFloodOfMatchesFromABackgroundApplicationIsNeverAskedFor)
{
    Entry entry;
    ASSERT_TRUE(waitUntilFront(entry.pid()));
    desktop->followFocus(true);
    const double memoryBefore = heldMegabytes();

    GapMeter meter;
    HostileApplication hostile({ u"--matches"_s, u"50000"_s });
    ASSERT_TRUE(hostile.waitUntilRegistered()) << hostile.lines.join(u'\n').toStdString();
    // Past the scouts that come a while after an application joins, and again later.
    test::runFor(8s);
    const qint64 idleGap = meter.longest();

    DictationTargetCaptureOutcome outcome = DictationTargetCaptureOutcome::unavailable();
    qint64 captureTime = 0;
    ASSERT_TRUE(test::runUntil(
        [&] {
            diagnostics->events.clear();
            captureTime = timedCapture(&outcome);
            return outcome.kind() == DictationTargetCaptureOutcome::Kind::captured;
        },
        10s))
        << testing::PrintToString(diagnostics->events);
    test::runFor(1s);
    const double memoryGrowth = heldMegabytes() - memoryBefore;
    const std::optional<int> answered = hostile.answered();

    std::printf("background flood of matches: idle gap %lld ms, capture %lld ms, %d questions answered, "
                "memory growth %.1f MB\n",
        static_cast<long long>(idleGap), static_cast<long long>(captureTime), answered.value_or(-1),
        memoryGrowth);
    std::fflush(stdout);
    EXPECT_LE(idleGap, idleGapBound);
    EXPECT_LE(captureTime, captureBound);
    ASSERT_TRUE(answered.has_value());
    // Nothing walked it: not one of its matches, nor its window, was asked about.
    EXPECT_LE(*answered, 10);
    EXPECT_LE(memoryGrowth, memoryGrowthBound);
}

// The application in front, with a window, whose focused-objects query answers 50,000
// references, or whose window has 100,000 children: the scout that looks for its field asks
// a bounded number of questions, a few dozen at a time, and the main thread turns meanwhile;
// a capture in it ends within its bound; what the flood took is given back.
TEST_F(HostileAccessibilityIntegrationTest, AHugeWindowInFrontIsLookedAtWithinBounds)
{
    const struct {
        const char* name;
        QStringList arguments;
    } cases[] = {
        { "50,000 focused matches", { u"--matches"_s, u"50000"_s, u"--x11-window"_s } },
        { "100,000 children", { u"--wide"_s, u"100000"_s, u"--x11-window"_s } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->followFocus(false);
        const double memoryBefore = heldMegabytes();
        HostileApplication hostile(c.arguments);
        ASSERT_TRUE(hostile.waitUntilRegistered()) << hostile.lines.join(u'\n').toStdString();
        ASSERT_TRUE(waitUntilFront(hostile.pid()));

        GapMeter meter;
        const int scoutsBefore = desktop->completedScouts();
        // Following starts with a scout of the application in front.
        desktop->followFocus(true);
        ASSERT_TRUE(test::runUntil([&] { return desktop->completedScouts() > scoutsBefore; }, 20s))
            << "the scout never finished";
        test::runFor(1s);
        const qint64 idleGap = meter.longest();

        qint64 captureTime = 0;
        for (int round = 0; round < 3; ++round)
            captureTime = std::max(captureTime, timedCapture());
        test::runFor(1s);
        const double memoryGrowth = heldMegabytes() - memoryBefore;
        const std::optional<int> answered = hostile.answered();

        std::printf("%s in front: idle gap %lld ms, capture %lld ms, %d questions answered, at most %d "
                    "in flight, memory growth %.1f MB\n",
            c.name, static_cast<long long>(idleGap), static_cast<long long>(captureTime), answered.value_or(-1),
            desktop->mostScoutQuestionsInFlight(), memoryGrowth);
        std::fflush(stdout);
        EXPECT_LE(idleGap, idleGapBound);
        EXPECT_LE(captureTime, captureBound);
        EXPECT_LE(desktop->mostScoutQuestionsInFlight(), AtspiFocusScout::inFlightLimit);
        ASSERT_TRUE(answered.has_value());
        // The scout's budget and the captures' deadlines, not the application, end the questions.
        EXPECT_LE(*answered, 2 * AtspiFocusScout::walkLimit + 3 * 2 * AtspiBus::referenceLimit);
        EXPECT_LE(memoryGrowth, memoryGrowthBound);
    }
}

// Answers of 10 MB to GetAttributes and GetInterfaces: the scout refuses an answer that long
// and the main thread keeps turning; a capture that meets them still ends within its bound.
TEST_F(HostileAccessibilityIntegrationTest, AnswersOfMegabytesDoNotHoldTheMainThread)
{
    HostileApplication hostile({ u"--huge"_s, u"10000000"_s, u"--x11-window"_s });
    ASSERT_TRUE(hostile.waitUntilRegistered()) << hostile.lines.join(u'\n').toStdString();
    ASSERT_TRUE(waitUntilFront(hostile.pid()));

    GapMeter meter;
    desktop->followFocus(true);
    ASSERT_TRUE(test::runUntil([&] { return desktop->completedScouts() > 0; }, 20s)) << "the scout never finished";
    test::runFor(1s);
    const qint64 idleGap = meter.longest();

    qint64 captureTime = 0;
    for (int round = 0; round < 3; ++round)
        captureTime = std::max(captureTime, timedCapture());

    std::printf("answers of 10 MB: idle gap %lld ms, capture %lld ms\n", static_cast<long long>(idleGap),
        static_cast<long long>(captureTime));
    std::fflush(stdout);
    EXPECT_LE(idleGap, idleGapBound);
    EXPECT_LE(captureTime, captureBound);
}

// The pid of the accessibility registry, read from the accessibility bus.
std::optional<qint32> registryProcess()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().first().toString(), u"registry-probe"_s);
    const auto closed = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"registry-probe"_s); });
    QDBusMessage request = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
        u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
    request << u"org.a11y.atspi.Registry"_s;
    const QDBusMessage reply = bus.call(request);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return static_cast<qint32>(reply.arguments().first().toUInt());
}

// The registry stopped (SIGSTOP): arming the shortcut and a capture at the press each end
// within the bound of a press; the main thread never waits for the registry's answers.
TEST_F(HostileAccessibilityIntegrationTest, AStoppedRegistryHoldsNeitherArmingNorThePress)
{
    Entry entry;
    ASSERT_TRUE(waitUntilFront(entry.pid()));
    const std::optional<qint32> registry = registryProcess();
    ASSERT_TRUE(registry.has_value()) << "the registry is not on the accessibility bus";
    ASSERT_EQ(::kill(*registry, SIGSTOP), 0);
    const auto resumed = qScopeGuard([&] { ::kill(*registry, SIGCONT); });

    GapMeter meter;
    QElapsedTimer press;
    press.start();
    desktop->followFocus(true);
    const qint64 armed = press.elapsed();
    press.restart();
    DictationTargetCaptureOutcome outcome = DictationTargetCaptureOutcome::unavailable();
    const qint64 captureTime = timedCapture(&outcome);
    test::runFor(2s);
    const qint64 idleGap = meter.longest();

    std::printf("registry stopped: arming %lld ms, capture %lld ms, longest gap %lld ms\n",
        static_cast<long long>(armed), static_cast<long long>(captureTime), static_cast<long long>(idleGap));
    std::fflush(stdout);
    EXPECT_LE(armed, idleGapBound);
    EXPECT_LE(captureTime, captureBound);
    EXPECT_LE(idleGap, captureBound);
    EXPECT_NE(outcome.kind(), DictationTargetCaptureOutcome::Kind::blocked)
        << testing::PrintToString(diagnostics->events);
}

} // namespace
} // namespace vantro
