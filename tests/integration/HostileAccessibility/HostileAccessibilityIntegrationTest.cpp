// Applications on the accessibility bus that answer as huge or hostile ones would (tens of
// thousands of matches or children, answers of megabytes, a storm of focus announcements, a
// registry that stopped) must not stall the main thread, hold on to memory, cost more than a
// little processor time, or make a capture overrun its bound; nor may our own window be asked
// over the bus. The desktop
// is the product's: it asks from a thread of its own, and is read there. The main thread's
// longest gap is measured here, in the process that asks, by a timer that notes how long the
// event loop went without turning, both while nothing but the background work runs and across
// the awaited captures; the hostile program counts the questions it was asked.
#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"
#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiFocusScout.h"
#include "Platform/Accessibility/SystemAccessibilityDesktop.h"
#include "Platform/Process/ProcfsProcessTable.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/FocusedTextTargetHandler.h"
#include "support/ChildProgram.h"
#include "support/DesktopThread.h"
#include "support/EventLoop.h"
#include "support/ProcessStatus.h"
#include "support/ProcessorWait.h"
#include "support/StallMeter.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>
#include <sanitizer/allocator_interface.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// A span the test measured: all of it, and without the time the thread that matters only
// waited for a processor (the machine's load, not the product's). A gap is the main thread's
// longest over a stretch of the test, as the meter left it; a capture's time runs from the
// press to its outcome, the desktop's thread (which asks the capture's questions) being the
// one whose waits are left out.
struct Span {
    qint64 whole = 0;
    qint64 unhindered = 0;

    static Span gapOf(const test::StallMeter& meter) { return { meter.longest(), meter.unhindered() }; }
    Span& operator|=(const Span& other)
    {
        whole = std::max(whole, other.whole);
        unhindered = std::max(unhindered, other.unhindered);
        return *this;
    }
    std::string describe() const
    {
        return std::to_string(unhindered) + " ms (" + std::to_string(whole) + " ms with the waits for a processor)";
    }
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

// The resident set of this process, in megabytes: what the system sees it hold (under
// AddressSanitizer also its quarantine of freed blocks, so only read, not judged there).
double residentMegabytes()
{
    const QRegularExpressionMatch match = QRegularExpression(u"VmRSS:\\s+(\\d+) kB"_s)
                                              .match(QString::fromLatin1(test::processEntry(::getpid(), "status")));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0.0;
}

// The processor time this process's threads have run so far, in milliseconds: all of them, and
// QtDBus's thread (which reads every message), the desktop's and the main thread apart.
struct ProcessorTime {
    qint64 all = 0;
    qint64 dbus = 0;
    qint64 desktop = 0;
    qint64 main = 0;

    static ProcessorTime now()
    {
        ProcessorTime result;
        const QDir tasks(u"/proc/self/task"_s);
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray statistics = test::processEntry(::getpid(), ("task/" + task + "/schedstat").toLatin1());
            const qint64 ran = statistics.split(' ').value(0).trimmed().toLongLong() / 1000000;
            const QByteArray name
                = test::processEntry(::getpid(), ("task/" + task + "/comm").toLatin1()).trimmed();
            result.all += ran;
            if (name.startsWith("QDBusConnection"))
                result.dbus += ran;
            else if (name == "accessibility")
                result.desktop += ran;
            else if (task.toLongLong() == ::getpid())
                result.main += ran;
        }
        return result;
    }
    ProcessorTime operator-(const ProcessorTime& before) const
    {
        return { all - before.all, dbus - before.dbus, desktop - before.desktop, main - before.main };
    }
};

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
        if (!test::runUntil(
                [&] { return lines.size() > before && lines.last().startsWith(u"CALLS "_s); }, 10s))
            return std::nullopt;
        return lines.last().mid(6).toInt();
    }

    // How many times it had moved its focus at the last report (answered() asks for one).
    int moves() const
    {
        const QStringList reported = lines.filter(QRegularExpression(u"^MOVES "_s));
        return reported.isEmpty() ? 0 : reported.last().mid(6).toInt();
    }
};

// A plain Qt window beside the test, measuring its own main thread for `measured`.
class StallReference : public test::ChildProgram {
public:
    explicit StallReference(std::chrono::milliseconds measured)
        : ChildProgram(qEnvironmentVariable("STALL_REFERENCE_WINDOW"), { QString::number(measured.count()) })
    {
    }

    // Its longest gap, once it has measured.
    std::optional<Span> gap()
    {
        const auto measured = [&] { return lines.filter(QRegularExpression(u"^GAP "_s)); };
        if (!test::runUntil([&] { return !measured().isEmpty(); }, 30s))
            return std::nullopt;
        const QStringList fields = measured().first().split(u' ');
        return Span { fields.value(1).toLongLong(), fields.value(2).toLongLong() };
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
        desktop = makeThreadedAtspiAccessibilityDesktop();
        // Toolkits started from here on build their accessibility trees.
        desktop->post([atspi = desktop.get()] { atspi->prepareAccessibility(0); });
        handler = std::make_unique<FocusedTextTargetHandler>(FocusedTextTargetHandler::Collaborators {
            desktop, std::make_shared<ProcfsProcessTable>(), diagnostics, {}, {}, {}, {}, {} });
        desktopThread = test::askDesktop(*desktop, [] { return test::currentThreadId(); });
    }

    bool waitUntilFront(qint32 pid)
    {
        return test::runUntilOnDesktop(
            *desktop, [&] { return desktop->frontmostProcessIdentifier() == pid; }, 30s);
    }

    int completedScouts()
    {
        return test::askDesktop(*desktop, [&] { return desktop->completedScouts(); });
    }

    // One capture as the application makes it at a press, awaited while the main thread's loop
    // turns: its time from the press to its outcome, the outcome's target discarded.
    Span timedCapture(DictationTargetCaptureOutcome* outcome = nullptr)
    {
        const qint64 waitedBefore = test::processorWaitOf(desktopThread);
        QElapsedTimer timer;
        timer.start();
        const DictationTargetCaptureOutcome captured = test::runUntilFinished(handler->capture(), 10s);
        const qint64 elapsed = timer.elapsed();
        const qint64 waited = test::processorWaitOf(desktopThread) - waitedBefore;
        if (captured.target())
            handler->discard(*captured.target());
        if (outcome)
            *outcome = captured;
        return { elapsed, elapsed - waited };
    }

    // The longest of `rounds` captures in a row, and the main thread's longest gap across them.
    std::pair<Span, Span> timedCaptures(int rounds)
    {
        Span longest;
        test::StallMeter meter;
        for (int round = 0; round < rounds; ++round)
            longest |= timedCapture();
        return { longest, Span::gapOf(meter) };
    }

    std::shared_ptr<AtspiAccessibilityDesktop> desktop;
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::unique_ptr<FocusedTextTargetHandler> handler;
    // The thread the desktop asks from.
    qint64 desktopThread = 0;
};

// The main thread's longest gap, idle or while a capture runs, leaving out the time it only
// waited for a processor (the machine's load, not the product's doing): the accessibility
// questions are asked and waited for on the desktop's own thread, whatever the applications
// answer. Without that these gaps lasted seconds.
constexpr qint64 gapBound = 50;
// From the press to the capture's outcome, which the microphone waits for: the capture's
// questions end within the check's bound (200 ms), and the rest is local work. Held without the
// time the desktop's thread only waited for a processor; the time other processes (the
// applications asked, the registry, the X server) waited for one stays in.
constexpr qint64 captureBound = 300;
constexpr double memoryGrowthBound = 30.0;

// An application with no window of its own that answers a query for focused objects with
// 50,000 of them: it cannot hold the focus, so nothing walks it, whatever it answers and
// however often it joins; a capture into the field in front meanwhile keeps its bound.
TEST_F(HostileAccessibilityIntegrationTest, AFloodOfMatchesFromABackgroundApplicationIsNeverAskedFor)
{
    Entry entry;
    ASSERT_TRUE(waitUntilFront(entry.pid()));
    handler->followFocus(true);
    const double memoryBefore = heldMegabytes();

    HostileApplication hostile({ u"--matches"_s, u"50000"_s });
    // From before it registers; its start (a fork of this process) is the test's own work.
    std::optional<test::StallMeter> meter(std::in_place);
    ASSERT_TRUE(hostile.waitUntilRegistered()) << hostile.lines.join(u'\n').toStdString();
    // Past the scouts that come a while after an application joins, and again later.
    test::runFor(8s);
    const Span idleGap = Span::gapOf(*meter);

    // Until the entry's field has registered; then a few more presses.
    meter.emplace();
    DictationTargetCaptureOutcome outcome = DictationTargetCaptureOutcome::unavailable();
    Span captureTime;
    ASSERT_TRUE(test::runUntil(
        [&] {
            diagnostics->events.clear();
            captureTime = timedCapture(&outcome);
            return outcome.kind() == DictationTargetCaptureOutcome::Kind::captured;
        },
        10s))
        << testing::PrintToString(diagnostics->events);
    Span captureGap = Span::gapOf(*meter);
    const auto [more, moreGap] = timedCaptures(3);
    captureTime |= more;
    captureGap |= moreGap;
    meter.reset();
    test::runFor(1s);
    const double memoryGrowth = heldMegabytes() - memoryBefore;
    const std::optional<int> answered = hostile.answered();

    std::printf("background flood of matches: idle gap %s, gap during captures %s, capture %s, "
                "%d questions answered, memory growth %.1f MB\n",
        idleGap.describe().c_str(), captureGap.describe().c_str(), captureTime.describe().c_str(),
        answered.value_or(-1), memoryGrowth);
    std::fflush(stdout);
    EXPECT_LE(idleGap.unhindered, gapBound);
    EXPECT_LE(captureGap.unhindered, gapBound);
    EXPECT_LE(captureTime.unhindered, captureBound);
    ASSERT_TRUE(answered.has_value());
    // Nothing walked it: not one of its matches, nor its window, was asked about.
    EXPECT_LE(*answered, 10);
    EXPECT_LE(memoryGrowth, memoryGrowthBound);
}

// The application in front, with a window, whose focused-objects query answers 50,000
// references, or whose window has 100,000 children: the scout that looks for its field asks
// a bounded number of questions, a few dozen at a time, and the main thread turns meanwhile;
// a capture in it ends within its bound, the main thread turning throughout; what the flood
// took is given back.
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
        handler->followFocus(false);
        const double memoryBefore = heldMegabytes();
        HostileApplication hostile(c.arguments);
        ASSERT_TRUE(hostile.waitUntilRegistered()) << hostile.lines.join(u'\n').toStdString();
        ASSERT_TRUE(waitUntilFront(hostile.pid()));

        std::optional<test::StallMeter> meter(std::in_place);
        const int scoutsBefore = completedScouts();
        // Following starts with a scout of the application in front.
        handler->followFocus(true);
        ASSERT_TRUE(test::runUntilOnDesktop(
            *desktop, [&] { return desktop->completedScouts() > scoutsBefore; }, 20s))
            << "the scout never finished";
        test::runFor(1s);
        const Span idleGap = Span::gapOf(*meter);
        meter.reset();

        const auto [captureTime, captureGap] = timedCaptures(3);
        test::runFor(1s);
        const double memoryGrowth = heldMegabytes() - memoryBefore;
        const std::optional<int> answered = hostile.answered();
        const int mostInFlight
            = test::askDesktop(*desktop, [&] { return desktop->mostScoutQuestionsInFlight(); });

        std::printf("%s in front: idle gap %s, gap during captures %s, capture %s, %d questions "
                    "answered, at most %d in flight, memory growth %.1f MB\n",
            c.name, idleGap.describe().c_str(), captureGap.describe().c_str(), captureTime.describe().c_str(),
            answered.value_or(-1), mostInFlight, memoryGrowth);
        std::fflush(stdout);
        EXPECT_LE(idleGap.unhindered, gapBound);
        EXPECT_LE(captureGap.unhindered, gapBound);
        EXPECT_LE(captureTime.unhindered, captureBound);
        EXPECT_LE(mostInFlight, AtspiFocusScout::inFlightLimit);
        ASSERT_TRUE(answered.has_value());
        // The scout's budget and the captures' deadlines, not the application, end the questions.
        EXPECT_LE(*answered, 2 * AtspiFocusScout::walkLimit + 3 * 2 * AtspiBus::referenceLimit);
        EXPECT_LE(memoryGrowth, memoryGrowthBound);
    }
}

// Answers of 10 MB to GetAttributes and GetInterfaces, from two applications in turn: the scout
// and the captures refuse answers that long, the main thread keeps turning, a capture that meets
// them ends within its bound, and what they made this process hold is given back.
TEST_F(HostileAccessibilityIntegrationTest, AnswersOfMegabytesAreRefusedAndTheirMemoryGivenBack)
{
    test::runFor(1s);
    const double heldBefore = heldMegabytes();
    const double residentBefore = residentMegabytes();
    Span idleGap;
    Span captureGap;
    Span captureTime;
    for (int application = 0; application < 2; ++application) {
        SCOPED_TRACE(application);
        handler->followFocus(false);
        HostileApplication hostile({ u"--huge"_s, u"10000000"_s, u"--x11-window"_s });
        ASSERT_TRUE(hostile.waitUntilRegistered()) << hostile.lines.join(u'\n').toStdString();
        ASSERT_TRUE(waitUntilFront(hostile.pid()));

        std::optional<test::StallMeter> meter(std::in_place);
        const int scoutsBefore = completedScouts();
        handler->followFocus(true);
        ASSERT_TRUE(test::runUntilOnDesktop(
            *desktop, [&] { return desktop->completedScouts() > scoutsBefore; }, 20s))
            << "the scout never finished";
        test::runFor(1s);
        idleGap |= Span::gapOf(*meter);
        meter.reset();

        const auto [time, gap] = timedCaptures(3);
        captureTime |= time;
        captureGap |= gap;
    }
    handler->followFocus(false);
    // What the floods left is given back within a moment of the last.
    test::runFor(10s);
    const double heldGrowth = heldMegabytes() - heldBefore;
    const double residentGrowth = residentMegabytes() - residentBefore;
    const int releases = test::askDesktop(*desktop, [&] { return desktop->memoryReleases(); });

    std::printf("answers of 10 MB from two applications: idle gap %s, gap during captures %s, capture %s, "
                "held memory %+.1f MB and resident set %+.1f MB 10 s after, heap given back %d times\n",
        idleGap.describe().c_str(), captureGap.describe().c_str(), captureTime.describe().c_str(), heldGrowth,
        residentGrowth, releases);
    std::fflush(stdout);
    EXPECT_LE(idleGap.unhindered, gapBound);
    EXPECT_LE(captureGap.unhindered, gapBound);
    EXPECT_LE(captureTime.unhindered, captureBound);
    EXPECT_LE(heldGrowth, 10.0);
#if defined(__has_feature)
#if !__has_feature(address_sanitizer)
    EXPECT_LE(residentGrowth, 10.0);
#endif
#endif
    EXPECT_GE(releases, 1);
}

// Every kind of answer is measured before it is read, as a whole: an object's attributes whose
// texts are each short but together long, a list of interfaces one of which is a megabyte long,
// are refused and not asked again; a list of 5,000 objects still serves its first objects (only
// those are read) but is not asked again; short answers pass.
TEST_F(HostileAccessibilityIntegrationTest, EveryKindOfAnswerIsMeasuredBeforeItIsRead)
{
    HostileApplication longMap({ u"--long-attributes"_s, u"200000"_s, u"--wide"_s, u"5000"_s });
    HostileApplication shortMap({ u"--long-attributes"_s, u"2000"_s });
    // A megabyte is sixteen times what an answer may hold, and a script sends it well within a
    // call's time on a busy machine (ten would be taken for a hung application there).
    HostileApplication longNames({ u"--huge"_s, u"1000000"_s });
    for (HostileApplication* application : { &longMap, &shortMap, &longNames })
        ASSERT_TRUE(application->waitUntilRegistered()) << application->lines.join(u'\n').toStdString();
    const auto busName = [](const HostileApplication& application) {
        return application.lines.filter(u"READY "_s).first().mid(6);
    };
    const QString window = u"/org/a11y/atspi/accessible/window"_s;
    const QString accessible = u"org.a11y.atspi.Accessible"_s;

    AtspiBus bus;
    ASSERT_TRUE(test::runUntil([&] { return bus.connect(); }, 10s)) << "no accessibility bus";
    const struct {
        const char* name;
        AtspiBus::Request request;
        bool answered;
        bool askedAgain;
    } cases[] = {
        { "attributes of 200,000 characters in 100 texts",
            { { busName(longMap), window }, accessible, u"GetAttributes"_s, {} }, false, false },
        { "attributes of 2,000 characters", { { busName(shortMap), window }, accessible, u"GetAttributes"_s, {} },
            true, true },
        { "an interface name of a megabyte", { { busName(longNames), window }, accessible, u"GetInterfaces"_s, {} },
            false, false },
        { "5,000 children", { { busName(longMap), window }, accessible, u"GetChildren"_s, {} }, true, false },
        { "one child", { { busName(longNames), window }, accessible, u"GetChildren"_s, {} }, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QDBusMessage> answer = bus.call(c.request);
        EXPECT_EQ(answer.has_value(), c.answered);
        EXPECT_EQ(bus.isFlooding(c.request.target.busName, c.request.method), !c.askedAgain);
        if (answer && c.request.method == u"GetChildren"_s)
            EXPECT_EQ(AtspiBus::references(answer->arguments().value(0)).size(),
                c.askedAgain ? 1 : AtspiBus::referenceLimit);
        if (answer && c.request.method == u"GetAttributes"_s) {
            QMap<QString, QString> attributes;
            answer->arguments().value(0).value<QDBusArgument>() >> attributes;
            EXPECT_EQ(attributes.size(), 100);
        }
    }
    // The refused answers' heap goes back to the system a moment later.
    EXPECT_TRUE(test::runUntil([&] { return bus.memoryReleases() > 0; }, 5s));
}

// An application moving its focus 500 times a second among 51 objects, in front while the
// shortcut is armed: what it announces is gathered and handled a few times a second, the bus
// keeps most of it from this process once it storms, and the main thread keeps turning as a
// plain Qt window's does on the same processors. The processor time the storm costs is printed.
TEST_F(HostileAccessibilityIntegrationTest, AFocusStormCostsLittleAndNeverStallsTheMainThread)
{
    HostileApplication storm({ u"--focus-storm"_s, u"500"_s, u"--x11-window"_s });
    ASSERT_TRUE(storm.waitUntilRegistered()) << storm.lines.join(u'\n').toStdString();
    ASSERT_TRUE(waitUntilFront(storm.pid()));
    handler->followFocus(true);
    // Past the first announcements and the first pause of the subscription.
    test::runFor(2s);

    constexpr auto measured = 5s;
    StallReference reference(measured);
    ASSERT_TRUE(reference.waitForLine(u"READY"_s, 30s)) << "the plain window never came up";
    ASSERT_TRUE(storm.answered().has_value());
    const int movesBefore = storm.moves();
    const int announcementsBefore = test::askDesktop(*desktop, [&] { return desktop->focusAnnouncements(); });
    const ProcessorTime before = ProcessorTime::now();
    std::optional<test::StallMeter> meter(std::in_place);
    test::runFor(measured);
    const Span gap = Span::gapOf(*meter);
    meter.reset();
    const ProcessorTime spent = ProcessorTime::now() - before;
    const int announcements
        = test::askDesktop(*desktop, [&] { return desktop->focusAnnouncements(); }) - announcementsBefore;
    const int storms = test::askDesktop(*desktop, [&] { return desktop->focusStorms(); });
    ASSERT_TRUE(storm.answered().has_value());
    const int moves = storm.moves() - movesBefore;
    const std::optional<Span> referenceGap = reference.gap();
    ASSERT_TRUE(referenceGap.has_value()) << "the plain window measured nothing";

    const double seconds = std::chrono::duration<double>(measured).count();
    std::printf("focus storm of %.0f moves a second: %d of its %d announcements reached this process "
                "(%d storms paused the subscription); longest main-thread gap %s, a plain Qt window's %s; "
                "processor time %.0f ms a second (QtDBus's thread %.0f, the desktop's %.0f, the main thread %.0f)\n",
        moves / seconds, announcements, 2 * moves, storms, gap.describe().c_str(), referenceGap->describe().c_str(),
        spent.all / seconds, spent.dbus / seconds, spent.desktop / seconds, spent.main / seconds);
    std::fflush(stdout);
    // The storm did rage.
    EXPECT_GE(moves / seconds, 400.0);
    // The bus kept most of it from us: the subscription pauses while an application storms.
    EXPECT_GE(storms, 1);
    EXPECT_LE(announcements, 2 * moves / 5);
    // Judged where the machine lets a plain window turn within the bound.
    if (referenceGap->unhindered <= gapBound)
        EXPECT_LE(gap.unhindered, gapBound);
    // Reading and handling what still arrives takes a small part of one processor.
    EXPECT_LE((spent.dbus + spent.desktop) / seconds, 60.0);
}

// The address of the accessibility bus, as the launcher on the session bus gives it.
QString accessibilityBusAddress()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
    return address.type() == QDBusMessage::ReplyMessage ? address.arguments().value(0).toString() : QString();
}

// The bus names of the registry's applications that this process serves: Qt's own bridge.
QStringList ownApplications()
{
    QDBusConnection bus = QDBusConnection::connectToBus(accessibilityBusAddress(), u"own-probe"_s);
    const auto closed = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"own-probe"_s); });
    const QDBusMessage children = bus.call(QDBusMessage::createMethodCall(u"org.a11y.atspi.Registry"_s,
        u"/org/a11y/atspi/accessible/root"_s, u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s));
    QStringList result;
    if (children.type() != QDBusMessage::ReplyMessage)
        return result;
    for (const AccessibleElement& application : AtspiBus::references(children.arguments().value(0))) {
        QDBusMessage request = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s,
            u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
        request << application.busName;
        const QDBusMessage reply = bus.call(request);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toUInt() == uint(::getpid()))
            result.append(application.busName);
    }
    return result;
}

// Our own window in front, its focus moving among its widgets while the shortcut is armed: Qt's
// bridge announces each move, and a scout that walked our window over the bus would have Qt
// answer every question on this main thread. Not one question reaches this process over the
// bus, as a monitor of the bus sees it.
TEST_F(HostileAccessibilityIntegrationTest, OurOwnWindowIsNeverAskedOverTheBus)
{
    if (QStandardPaths::findExecutable(u"dbus-monitor"_s).isEmpty())
        GTEST_SKIP() << "dbus-monitor is not installed";
    QWidget window;
    window.setWindowTitle(u"own window"_s);
    auto* layout = new QVBoxLayout(&window);
    QList<QWidget*> widgets { new QLineEdit(&window) };
    for (int i = 0; i < 12; ++i)
        widgets.append(new QPushButton(u"button "_s + QString::number(i), &window));
    for (QWidget* widget : std::as_const(widgets))
        layout->addWidget(widget);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntilFront(static_cast<qint32>(::getpid())));
    QStringList own;
    ASSERT_TRUE(test::runUntil([&] { return !(own = ownApplications()).isEmpty(); }, 20s))
        << "Qt's bridge of this process never joined the accessibility bus";

    test::ChildProgram monitor(u"dbus-monitor"_s,
        { u"--address"_s, accessibilityBusAddress(), u"type='method_call',destination='%1'"_s.arg(own.first()) });
    ASSERT_TRUE(test::runUntil([&] { return !monitor.lines.isEmpty(); }, 10s)) << "the monitor never started";
    const int announcementsBefore = test::askDesktop(*desktop, [&] { return desktop->focusAnnouncements(); });
    handler->followFocus(true);
    // A few moves a second for three seconds, each announced, the scouts' delays passing between.
    for (int move = 0; move < 12; ++move) {
        widgets[move % widgets.size()]->setFocus();
        test::runFor(250ms);
    }
    test::runFor(1s);
    const int announcements
        = test::askDesktop(*desktop, [&] { return desktop->focusAnnouncements(); }) - announcementsBefore;
    const QStringList asked = monitor.lines.filter(QRegularExpression(u"^method call "_s));

    std::printf("own window in front: %d of its focus announcements arrived, %lld questions reached it over the bus\n",
        announcements, static_cast<long long>(asked.size()));
    std::fflush(stdout);
    EXPECT_GT(announcements, 0) << "nothing announced our focus: the case shows nothing";
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
}

// The pid of the accessibility registry, read from the accessibility bus.
std::optional<qint32> registryProcess()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
        return std::nullopt;
    QDBusConnection bus
        = QDBusConnection::connectToBus(address.arguments().first().toString(), u"registry-probe"_s);
    const auto closed = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"registry-probe"_s); });
    QDBusMessage request = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s,
        u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
    request << u"org.a11y.atspi.Registry"_s;
    const QDBusMessage reply = bus.call(request);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return static_cast<qint32>(reply.arguments().first().toUInt());
}

// The registry stopped (SIGSTOP): arming the shortcut holds the main thread for no answer, a
// press gets its capture's outcome (which the microphone and the HUD wait for) within the
// bound of a press, and the main thread turns throughout.
TEST_F(HostileAccessibilityIntegrationTest, AStoppedRegistryHoldsNeitherArmingNorThePress)
{
    Entry entry;
    ASSERT_TRUE(waitUntilFront(entry.pid()));
    const std::optional<qint32> registry = registryProcess();
    ASSERT_TRUE(registry.has_value()) << "the registry is not on the accessibility bus";
    ASSERT_EQ(::kill(*registry, SIGSTOP), 0);
    const auto resumed = qScopeGuard([&] { ::kill(*registry, SIGCONT); });

    test::StallMeter meter;
    QElapsedTimer arming;
    arming.start();
    handler->followFocus(true);
    const qint64 armed = arming.elapsed();
    DictationTargetCaptureOutcome outcome = DictationTargetCaptureOutcome::unavailable();
    const Span captureTime = timedCapture(&outcome);
    test::runFor(2s);
    const Span gap = Span::gapOf(meter);

    std::printf("registry stopped: arming %lld ms, press to the capture's outcome %s, longest gap %s\n",
        static_cast<long long>(armed), captureTime.describe().c_str(), gap.describe().c_str());
    std::fflush(stdout);
    EXPECT_LE(armed, gapBound);
    EXPECT_LE(captureTime.unhindered, captureBound);
    EXPECT_LE(gap.unhindered, gapBound);
    EXPECT_NE(outcome.kind(), DictationTargetCaptureOutcome::Kind::blocked)
        << testing::PrintToString(diagnostics->events);
}

} // namespace
} // namespace vantro
