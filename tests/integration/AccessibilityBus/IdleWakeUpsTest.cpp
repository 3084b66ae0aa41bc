// An idle application wakes up for nothing. Signed in (a build with the service's origins), on
// the ready screen, its window closed to the tray, connected to the accessibility bus, the
// keyring and the audio server, nobody dictating: no thread of it runs until something happens.
// A thread that wakes leaves a context switch behind each time it sleeps again, so the count of
// every thread's switches over a quiet span is the count of its wake-ups. The figures go to the
// output, thread by thread. With the window shown the permission poll runs (every 0.75 s, as the
// main window's screens ask for), which is why it is closed here.
//
// The last requests leave two wake-ups behind: about a minute later the service closes the
// idle connections, and two minutes after the last request Qt lets go of the connection it kept
// for reuse; the network threads wake for each, once. The span measured begins after both.
#include "DesktopApplicationHarness.h"
#include "integration/App/X11TestWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

struct ThreadSwitches {
    QString name;
    qint64 switches = 0;
};

// Every thread of `pid` by its id, with its name and how often it has given up the processor.
QMap<qint64, ThreadSwitches> threadSwitches(qint64 pid)
{
    QMap<qint64, ThreadSwitches> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(entry + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ThreadSwitches thread;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                thread.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                thread.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        threads.insert(entry.toLongLong(), thread);
    }
    return threads;
}

TEST(IdleWakeUpsTest, AnIdleApplicationWakesUpForNothing)
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty()) {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << missing.toStdString();
        GTEST_SKIP() << missing.toStdString();
    }
    QString error;
    DesktopApplicationHarness* harness = DesktopApplicationHarness::signedInAndReady(&error);
    ASSERT_NE(harness, nullptr) << error.toStdString();
    // The ready screen has just asked the service for the usage figures.
    QElapsedTimer sinceLastRequest;
    sinceLastRequest.start();
    const qint64 pid = harness->application().processId();

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> display(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(display.get()), 0);
    test::askToClose(display.get(), static_cast<xcb_window_t>(harness->window().toULong()));
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [] { return DesktopApplicationHarness::windowsNamed(QStringLiteral("^Vantro$")).isEmpty(); }, 10s))
        << "the window did not close";
    // What the sign-in, its requests and the closing set off comes to an end: idle from the
    // first 10 s in which no thread ran, once the requests' aftermath is over. A timer that
    // fires more often than that never lets it settle, and is counted below.
    QMap<qint64, ThreadSwitches> before = threadSwitches(pid);
    QElapsedTimer quiet;
    quiet.start();
    DesktopApplicationHarness::waitFor(
        [&] {
            const QMap<qint64, ThreadSwitches> now = threadSwitches(pid);
            const bool ran = std::any_of(now.keyValueBegin(), now.keyValueEnd(), [&](const auto& thread) {
                return thread.second.switches != before.value(thread.first).switches;
            });
            before = now;
            if (ran)
                quiet.restart();
            return quiet.hasExpired(10000) && sinceLastRequest.hasExpired(125000);
        },
        200s);

    constexpr std::chrono::seconds span { 15 };
    before = threadSwitches(pid);
    DesktopApplicationHarness::waitFor([] { return false; }, span);
    const QMap<qint64, ThreadSwitches> after = threadSwitches(pid);
    ASSERT_FALSE(after.isEmpty()) << "the application is gone";

    qint64 wakeUps = 0;
    QString woke;
    std::printf("idle for %lld s, %lld threads:\n", static_cast<long long>(span.count()),
        static_cast<long long>(after.size()));
    for (auto thread = after.begin(); thread != after.end(); ++thread) {
        const qint64 count = thread->switches - before.value(thread.key()).switches;
        wakeUps += count;
        std::printf("  %-16s %lld\n", qPrintable(thread->name), static_cast<long long>(count));
        if (count > 0)
            woke += QStringLiteral(" %1 (%2)").arg(thread->name).arg(count);
    }
    std::printf("idle wake-ups: %.2f a second\n", double(wakeUps) / double(span.count()));
    EXPECT_EQ(wakeUps, 0) << "woke up while idle:" << woke.toStdString();
    // The next case finds the application as it starts, window and all.
    EXPECT_TRUE(harness->quit()) << harness->error().toStdString();
}

} // namespace
} // namespace vantro
