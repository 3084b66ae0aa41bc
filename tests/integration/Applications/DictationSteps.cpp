/*
 * Drives a dictation from outside, as a user would: keys go through xdotool, speech through paplay
 * into a virtual sink, and the outcome is read back from the accessibility tree and from a
 * separate clipboard program. Most steps poll with the harness's waitFor up to a bound. Failures
 * are recorded in the running test, and the return value tells the caller whether to go on.
 */
#include "DictationSteps.h"

#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"
#include "FocusedField.h"
#include "PcmComparison.h"
#include "Services/FocusedTextTargetChecks.h"
#include "SpokenPhrase.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace vantro::test {

using namespace std::chrono_literals;

QMap<QString, QByteArray> clipboardNow()
{
    // A fresh program does each read, so nothing is cached between calls. Output that lacks END
    // after 5 s counts as no answer, even if some formats were printed.
    ChildProgram dump(qEnvironmentVariable("PASTE_TARGET_WINDOW"), { QStringLiteral("--dump-clipboard") });
    return dump.waitForLine(QStringLiteral("END"), 5s) ? printedFormats(dump.lines) : QMap<QString, QByteArray> {};
}

bool clipboardComesBackAs(const QMap<QString, QByteArray>& expected, const QStringList& types,
    std::chrono::milliseconds bound, QMap<QString, QByteArray>* last)
{
    // Kept outside the lambda so that the last look survives a timeout and can be handed to
    // `last`.
    QMap<QString, QByteArray> read;
    const bool back = DesktopApplicationHarness::waitFor(
        [&] {
            read = clipboardNow();
            // The contains() check matters: value() gives an empty array for an absent type, so a
            // type missing on both sides would otherwise pass as equal. Types outside `types` are
            // ignored.
            return std::all_of(types.begin(), types.end(), [&](const QString& type) {
                return read.contains(type) && read.value(type) == expected.value(type);
            });
        },
        bound);
    if (last)
        *last = read;
    return back;
}

bool showsButton(qint64 pid, const QStringList& names)
{
    const QList<AccessibleNode> nodes = accessibleSnapshot(pid);
    return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
        return node.role == u"push button" && names.contains(node.name);
    });
}

int occurrencesShown(qint64 pid, const QString& text)
{
    // Summed over all nodes, so text that two nodes both expose counts twice. QString::count also
    // counts overlapping matches: "aa" occurs twice in "aaa".
    int count = 0;
    for (const AccessibleNode& node : accessibleSnapshot(pid))
        count += static_cast<int>(node.text.count(text));
    return count;
}

bool showsText(qint64 pid, const QString& text)
{
    return occurrencesShown(pid, text) > 0;
}

void dictationKeysDown()
{
    // The keys stay down after xdotool exits, so each call needs a matching dictationKeysUp().
    DesktopApplicationHarness::run(QStringLiteral("xdotool"),
        { QStringLiteral("keydown"), QLatin1String(DesktopApplicationHarness::dictationKeys) });
}

void dictationKeysUp()
{
    DesktopApplicationHarness::run(QStringLiteral("xdotool"),
        { QStringLiteral("keyup"), QLatin1String(DesktopApplicationHarness::dictationKeys) });
}

void holdDictationKeys(std::chrono::milliseconds held)
{
    const QString keys = QLatin1String(DesktopApplicationHarness::dictationKeys);
    // One xdotool run does press, sleep and release, so starting a second process adds nothing to
    // the hold. Its sleep takes seconds: 1200 ms becomes "1.2", where dividing by the integer 1000
    // would give 1.
    DesktopApplicationHarness::run(QStringLiteral("xdotool"),
        { QStringLiteral("keydown"), keys, QStringLiteral("sleep"), QString::number(held.count() / 1000.0),
            QStringLiteral("keyup"), keys });
}

bool dictate(DesktopApplicationHarness& harness, const SpokenPhrase& phrase, const std::function<void()>& firstPress,
    const std::function<void()>& stop)
{
    // The counters are compared with their values from before the press, since the harness is
    // shared between cases: with 3 connections already counted, the wait is for a 4th. The
    // baselines must therefore be read before the press.
    const auto count = [&](const char* key) { return harness.emulator().status().value(QLatin1String(key)).toInt(); };
    const int connections = count("realtimeConnections");
    const int listening = count("dictationsWithAudio");
    if (firstPress)
        firstPress();
    else
        harness.pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
    if (!DesktopApplicationHarness::waitFor([&] { return count("realtimeConnections") > connections; }, 10s)
        || !DesktopApplicationHarness::waitFor([&] { return count("dictationsWithAudio") > listening; }, 10s)) {
        // `stop` is not called on this path, so a caller whose `firstPress` left keys down has to
        // release them itself.
        ADD_FAILURE() << "the press started no dictation that sends audio";
        return false;
    }
    // A moment of silence before the speech, as a person leaves it.
    DesktopApplicationHarness::waitFor([] { return false; }, 300ms);
    // Starts at -1 so that a run which never reports an exit code fails the check below.
    int played = -1;
    DesktopApplicationHarness::run(
        QStringLiteral("paplay"), { QStringLiteral("-d"), QStringLiteral("vsink"), phrase.wavPath }, &played);
    EXPECT_EQ(played, 0) << "paplay could not play into the virtual sink";
    // Gives the service time to receive the tail of the phrase before the stop. After 5 s `stop`
    // is called whether or not the comparison was complete.
    DesktopApplicationHarness::waitFor(
        [&] { return PcmComparison::compare(phrase.pcm, harness.emulator().recordedAudio()).complete(); }, 5s);
    stop();
    return true;
}

bool declineProblemReport(DesktopApplicationHarness& harness, std::chrono::milliseconds bound)
{
    const qint64 vantro = harness.application().processId();
    if (!DesktopApplicationHarness::waitFor([&] { return showsButton(vantro, reportDeclineButtons); }, bound))
        return false;
    pressAccessibleButton(vantro, reportDeclineButtons);
    // A report that stays is a recorded failure, yet the result is still true: it tells only that
    // the report showed.
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return !showsButton(vantro, reportDeclineButtons); }, 8s))
        << "the problem report stayed after it was declined";
    return true;
}

bool closeResultWindow(DesktopApplicationHarness& harness)
{
    const qint64 vantro = harness.application().processId();
    // A single look with no wait, so a caller expecting the window must first wait for it to show.
    // It is recognised by its "Copy & Close" button but dismissed with "Close".
    if (!showsButton(vantro, resultWindowButtons))
        return false;
    pressAccessibleButton(vantro, resultWindowCloseButtons);
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return !showsButton(vantro, resultWindowButtons); }, 8s))
        << "the result window stayed after it was closed";
    return true;
}

std::unique_ptr<TargetApplication> startInstalledApplication(
    const TargetApplication::Launch& launch, std::chrono::milliseconds bound)
{
    const std::string program = launch.program.toStdString();
    // Null without a recorded failure means the program is absent outside CI; the caller just
    // returns.
    if (QStandardPaths::findExecutable(launch.program).isEmpty()) {
        if (qEnvironmentVariable("CI") == u"true")
            ADD_FAILURE() << program << " is not installed";
        else
            std::cerr << "skipping: " << program << " is not installed\n";
        return nullptr;
    }
    // On a starved machine a program now and then never comes up as it should: a Qt 5 program
    // showed its window and never joined the accessibility bus, a terminal kept its window's
    // first title with no shell behind it. No dictation can help that, so such a program is
    // started once more.
    std::unique_ptr<TargetApplication> application;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        application = nullptr; // the first attempt's program ends before the second starts
        application = std::make_unique<TargetApplication>(launch);
        // The window and the accessibility bus each get the full `bound`, so at 60 s two failing
        // attempts can take about four minutes.
        const bool started = application->start(bound);
        if (started
            && DesktopApplicationHarness::waitFor(
                [&] { return joinedAccessibilityBus(application->windowProcess()); }, bound))
            break;
        // The application's own error comes first, as the most specific; the other two tell which
        // of the two waits failed.
        const std::string why = !application->error().isEmpty() ? application->error().toStdString()
            : started ? program + " never joined the accessibility bus"
                      : program + "'s window could not be made the active one";
        if (attempt == 2) {
            ADD_FAILURE() << why;
            return nullptr;
        }
        std::printf("%s; started once more\n", why.c_str());
        std::fflush(stdout);
    }
    // Its start-up work done (as a person waits for a program to come up).
    EXPECT_TRUE(application->waitUntilSettled(bound, FocusedTextTargetChecks::lookUpBound))
        << program << " never settled; its window is " << (application->isActive() ? "" : "not ") << "active; "
        << describeAccessibility(application->windowProcess()).toStdString();
    // Returned even if it never settled: that failure is recorded and the case goes on.
    return application;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Replaces existing content. Empty `bytes` create an empty file and succeed, as 0 bytes
    // written equals size 0; the parent directory must already exist.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString officeProfileArgument(const QString& directory)
{
    if (!QDir().mkpath(directory + QStringLiteral("/user"))
        || !writeFile(directory + QStringLiteral("/user/registrymodifications.xcu"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" "
            "oor:op=\"fuse\"><value>false</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
            "oor:op=\"fuse\"><value>false</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Setup/Office\"><prop oor:name=\"ooSetupInstCompleted\" "
            "oor:op=\"fuse\"><value>true</value></prop></item>\n"
            "</oor:items>\n"))
        return {};
    return QStringLiteral("-env:UserInstallation=file://") + directory;
}

QStringList chromiumArguments(const QString& profile, const QString& url)
{
    // A profile directory of its own also keeps Chromium from handing `url` to an instance already
    // running on another profile.
    QStringList arguments { QStringLiteral("--force-renderer-accessibility"),
        QStringLiteral("--user-data-dir=") + profile, QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-gpu"),
        // The test machine's network is closed: nothing in the background tries to reach it.
        QStringLiteral("--disable-quic"), QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
        QStringLiteral("--password-store=basic"), QStringLiteral("--window-size=900,600"), url };
    // Chromium refuses to start as root with its sandbox on, and containers often run tests as
    // root.
    if (::getuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    return arguments;
}

} // namespace vantro::test
