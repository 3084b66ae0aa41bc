// Dictation into the applications people type in, each a real program from Debian on the test
// desktop, with the real application signed in against the local service (its transcript
// scripted: recognition is not the point here). In every field the text lands as the service
// sent it, the user's clipboard (plain text, HTML and an image) is byte for byte what it was,
// the focus stays where it was, and no key of the paste reaches the application itself (the X
// server's record of what it delivers says so). A password field, in the page or in a sign-in frame of its
// own, refuses every press before anything is recorded, and says so each time.
//
// Each application is started once and serves all of its cases. The office suite also gives
// the figures of a capture in a long document: the longest stall of the main thread while
// capture runs, and the time from the press to the microphone opening.
#include "AccessibleSnapshot.h"
#include "DeliveredKeys.h"
#include "DesktopApplicationHarness.h"
#include "DictationIntoApplicationsTest.h"
#include "DictationSteps.h"
#include "FocusedField.h"
#include "PressToRecording.h"
#include "TargetApplication.h"

#include "Platform/Accessibility/SystemAccessibilityDesktop.h"
#include "Platform/Process/ProcfsProcessTable.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/FocusedTextTargetHandler.h"
#include "support/EventLoop.h"
#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;
using test::FocusedField;
using test::RecordingStarts;
using test::TargetApplication;

// An application is ready for a press once it answers about its field within the time a
// capture gives each look-up: a slower one is rightly given up on.
constexpr std::chrono::milliseconds lookUpBound = FocusedTextTargetChecks::lookUpBound;

// What the HUD says when a press is refused, in either interface language.
const QStringList refusalTitles { QStringLiteral("Temporarily Unavailable"), QStringLiteral("暂时不可用") };

// How long the second press, which stops the dictation, holds the shortcut's keys down; zero
// for the harness's own press, whose keys come up at once.
using StopHold = std::chrono::milliseconds;

// Whether the application shows an element named one of `names`, whatever its role.
bool showsOneOf(qint64 pid, const QStringList& names)
{
    const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(pid);
    return std::any_of(nodes.begin(), nodes.end(),
        [&](const test::AccessibleNode& node) { return names.contains(node.name); });
}

// The processes whose parent is `pid`, as "name (process)", for a failure's report.
std::string childProcesses(qint64 pid)
{
    ProcfsProcessTable table;
    std::string found;
    for (const qint32 process : table.allProcessIdentifiers()) {
        if (table.parentOf(process) != pid)
            continue;
        found += test::processCommand(process).toStdString() + " (" + std::to_string(process) + ") ";
    }
    return found.empty() ? "none" : found;
}

// A long office document: many paragraphs, so its accessibility tree is large.
QString writeLongDocument(const QString& path)
{
    QByteArray body;
    for (int i = 1; i <= 1500; ++i)
        body += "<text:p>Paragraph " + QByteArray::number(i)
            + " of a long report, with a sentence or two of ordinary words to fill its line.</text:p>\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
               "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
               "<office:body><office:text>\n"
        + body + "</office:text></office:body></office:document>\n");
    return path;
}

class ApplicationsEndToEndTest : public test::DictationIntoApplicationsTest {
protected:
    static void SetUpTestSuite() { startSuite(QStringLiteral("applications-XXXXXX")); }

    static void TearDownTestSuite()
    {
        harness = nullptr; // shared with the other cases of the program
        delete scratch;
        scratch = nullptr;
    }

    void SetUp() override
    {
        if (!DesktopApplicationHarness::caseCanRun(missing, startError))
            return;
        ASSERT_NE(harness, nullptr);
        ASSERT_EQ(harness->application().state(), QProcess::Running) << "the application is gone";
        holdUserClipboard();
    }

    void TearDown() override
    {
        if (HasFailure() && harness)
            harness->reportFailure(QStringLiteral("applications-")
                + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }

    // One dictation into the field that has the focus in `target`, the service answering
    // `transcript`: `landed` must hold of the field afterwards, the user's clipboard must be
    // back byte for byte, and the focus must still be in the same field. The first press is
    // made by `press` when given (it returns when it pressed), otherwise as the harness does.
    // The second press holds the keys for `stopHold` when given. No key of the paste ever
    // reaches the application itself (the shortcut's key grab would take them while its keys
    // are down).
    void dictateInto(TargetApplication& target, const QString& transcript,
        const std::function<bool(const FocusedField&)>& landed, const std::function<void()>& press = {},
        StopHold stopHold = {})
    {
        SCOPED_TRACE(transcript.toStdString());
        EXPECT_TRUE(target.waitUntilSettled(30s, lookUpBound)) << "the application never settled";
        std::optional<FocusedField> before = target.focusedField();
        ASSERT_TRUE(before) << "no focused field before the dictation";
        harness->emulator().setFaults(QJsonObject { { QStringLiteral("transcript"), transcript } });
        const int transcriptsBefore = harness->transcripts().size();
        const test::DeliveredKeys toVantro(harness->window().toUInt());
        ASSERT_TRUE(toVantro.isRecording()) << "the X server records no key events";
        if (press || stopHold > 0ms) {
            ASSERT_TRUE(test::dictate(*harness, phrase, press, [stopHold] {
                if (stopHold > 0ms)
                    test::holdDictationKeys(stopHold);
                else
                    harness->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
            }));
        } else {
            ASSERT_TRUE(harness->dictate(phrase)) << harness->error().toStdString();
        }
        // The second press has just gone out: the figure printed is how long the text took from it.
        QElapsedTimer sinceSecondPress;
        sinceSecondPress.start();
        ASSERT_TRUE(DesktopApplicationHarness::waitFor(
            [&] { return harness->transcripts().size() > transcriptsBefore; }, 20s))
            << "the service sent no transcript";

        std::optional<FocusedField> after;
        const bool didLand = target.waitForField(landed, 10s, &after);
        EXPECT_TRUE(didLand) << "the field holds \""
                             << (after ? after->text.toStdString() : std::string("(no field)")) << "\"; the application "
                             << test::describeAccessibility(target.windowProcess()).toStdString();
        if (didLand)
            std::printf("%s: \"%s\" landed %lld ms after the second press's keys came up\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->name(), qPrintable(transcript),
                static_cast<long long>(sinceSecondPress.elapsed()));
        std::fflush(stdout);
        if (test::showsButton(harness->application().processId(), test::resultWindowButtons)) {
            ADD_FAILURE() << "the text went to the result-fallback window";
            // Closed, so the cases after this one start from a ready application.
            test::closeResultWindow(*harness);
            test::declineProblemReport(*harness, 3s);
            target.activate();
        }
        EXPECT_EQ(toVantro.presses(test::pasteKeysym), 0) << "a paste key reached the application";
        // The focus stayed where it was.
        EXPECT_TRUE(target.isActive());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->role.toStdString(), before->role.toStdString());
        EXPECT_EQ(after->name.toStdString(), before->name.toStdString());
        // The paste went through the clipboard; a moment later the user's own bytes are back.
        QMap<QString, QByteArray> restored;
        EXPECT_TRUE(test::clipboardComesBackAs(userClipboard, test::heldClipboardTypes, 8s, &restored));
        for (const QString& type : test::heldClipboardTypes) {
            SCOPED_TRACE(type.toStdString());
            EXPECT_EQ(restored.value(type).toHex(), userClipboard.value(type).toHex());
        }
    }

    // Whether the terminal's shell has put up its prompt within a generous bound; what the
    // terminal showed instead goes into the failure.
    static bool showsItsPrompt(TargetApplication& terminal)
    {
        std::optional<FocusedField> read;
        const bool shown = terminal.waitForField(
            [](const FocusedField& f) { return f.role == u"terminal" && !f.text.trimmed().isEmpty(); }, 30s, &read);
        EXPECT_TRUE(shown) << "no prompt; the focused field "
                           << (read ? read->role.toStdString() + " \"" + read->text.toStdString() + '"' : "none")
                           << "; the window " << (terminal.isActive() ? "" : "not ")
                           << "active; processes under it: " << childProcesses(terminal.windowProcess()) << "; "
                           << test::describeAccessibility(terminal.windowProcess()).toStdString();
        return shown;
    }

    // A dictation whose stop press stays down for `hold` (its keys come up after the test looked
    // at the field): nothing reaches the field while they are down. Held shorter than the
    // paste's bound the text lands once they are up; held past it the text waits in the result
    // window (closed afterwards) and the field is left as it was.
    void dictateWithTheStopHeld(TargetApplication& target, const QString& transcript, StopHold hold)
    {
        SCOPED_TRACE(transcript.toStdString());
        const bool pastTheBound = hold > 2s;
        EXPECT_TRUE(target.waitUntilSettled(30s, lookUpBound)) << "the application never settled";
        const std::optional<FocusedField> before = target.focusedField();
        ASSERT_TRUE(before) << "no focused field before the dictation";
        harness->emulator().setFaults(QJsonObject { { QStringLiteral("transcript"), transcript } });
        const int transcriptsBefore = harness->transcripts().size();
        const test::DeliveredKeys toVantro(harness->window().toUInt());
        ASSERT_TRUE(toVantro.isRecording()) << "the X server records no key events";
        QElapsedTimer held;
        ASSERT_TRUE(test::dictate(*harness, phrase, {}, [&] {
            test::dictationKeysDown();
            held.start();
        }));
        const auto up = qScopeGuard([] { test::dictationKeysUp(); });
        ASSERT_TRUE(DesktopApplicationHarness::waitFor(
            [&] { return harness->transcripts().size() > transcriptsBefore; }, 20s))
            << "the service sent no transcript";
        const qint64 vantro = harness->application().processId();
        if (pastTheBound) {
            EXPECT_TRUE(DesktopApplicationHarness::waitFor(
                [&] { return test::showsButton(vantro, test::resultWindowButtons); },
                std::chrono::milliseconds(hold.count() - held.elapsed())))
                << "the keys are still down and the text is not in the result window";
        } else {
            DesktopApplicationHarness::waitFor(
                [] { return false; }, hold - 200ms - std::chrono::milliseconds(held.elapsed()));
        }
        // Still held: nothing of the text anywhere in the application (its field may read as
        // unfocused while the grab holds the keyboard).
        const auto typedIntoTheApplication = [&] {
            const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(target.windowProcess());
            EXPECT_FALSE(nodes.isEmpty()) << "the application's tree could not be read";
            return std::any_of(nodes.begin(), nodes.end(),
                [&](const test::AccessibleNode& node) { return node.text.contains(transcript); });
        };
        EXPECT_FALSE(typedIntoTheApplication()) << "typed into with the keys down";
        DesktopApplicationHarness::waitFor(
            [] { return false; }, std::chrono::milliseconds(hold.count() - held.elapsed()));
        test::dictationKeysUp();
        const qint64 letGo = held.elapsed();

        if (pastTheBound) {
            EXPECT_TRUE(test::showsText(vantro, transcript)) << "the result window does not hold the text";
            DesktopApplicationHarness::waitFor([] { return false; }, 1s);
            EXPECT_FALSE(typedIntoTheApplication()) << "typed into after the bound";
            test::closeResultWindow(*harness);
            // A hand on a key is no fault of Vantro's: no problem report is offered (one that
            // came anyway is declined, as a person would, so that its window does not take the
            // focus from the programs after this).
            EXPECT_FALSE(test::declineProblemReport(*harness, 5s))
                << "a problem report was offered for a shortcut held down";
            ASSERT_TRUE(target.activate());
        } else {
            EXPECT_TRUE(target.waitForField(
                [&](const FocusedField& f) { return f.text.count(transcript) == 1; }, 10s))
                << "the text did not land once the keys were up";
            std::printf("%s: held %lld ms, landed %lld ms after the keys came up\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                static_cast<long long>(letGo), static_cast<long long>(held.elapsed() - letGo));
            std::fflush(stdout);
            EXPECT_FALSE(test::showsButton(vantro, test::resultWindowButtons));
        }
        EXPECT_EQ(toVantro.presses(test::pasteKeysym), 0) << "a paste key reached the application";
    }

    // Dictations into the field `target` has focused, `tries` for each way of making the stop
    // press: each lands exactly once. The texts are told apart by `label`, the press and the try.
    void landsWhicheverWayTheStopIsPressed(TargetApplication& target, const QString& label, int tries = 5)
    {
        const struct {
            const char* name;
            StopHold hold;
        } stopPresses[] = { { "pressed briefly", 100ms }, { "held 250 ms", 250ms } };
        for (const auto& stop : stopPresses) {
            SCOPED_TRACE(stop.name);
            for (int attempt = 1; attempt <= tries; ++attempt) {
                const QString text
                    = QStringLiteral("%1 %2 try %3").arg(label).arg(stop.hold.count()).arg(attempt);
                dictateInto(
                    target, text, [&](const FocusedField& f) { return f.text.count(text) == 1; }, {},
                    stop.hold);
                if (HasFatalFailure())
                    return;
            }
        }
    }

    // `presses` presses of the shortcut in a password field: each shows the refusal, nothing is
    // recorded or sent, and nothing waits in the result-fallback window.
    void expectRefusals(TargetApplication& target, int presses)
    {
        const qint64 vantro = harness->application().processId();
        const auto count
            = [&](const char* key) { return harness->emulator().status().value(QLatin1String(key)).toInt(); };
        const int connections = count("realtimeConnections");
        RecordingStarts recordings;
        const qint64 since = recordings.now();
        for (int press = 1; press <= presses; ++press) {
            SCOPED_TRACE(press);
            // As before a dictation: the application answers about its field in time, so the
            // press finds the password field. One that cannot say which field has the focus is
            // rightly not refused; its text would go to the result window, never into the field.
            EXPECT_TRUE(target.waitUntilSettled(30s, lookUpBound)) << "the application never settled";
            QElapsedTimer sincePress;
            sincePress.start();
            harness->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
            const bool refused
                = DesktopApplicationHarness::waitFor([&] { return showsOneOf(vantro, refusalTitles); }, 5s);
            EXPECT_TRUE(refused) << "the press showed no refusal";
            if (refused)
                std::printf("%s: press %d refused, the refusal shown %lld ms after the press\n",
                    ::testing::UnitTest::GetInstance()->current_test_info()->name(), press,
                    static_cast<long long>(sincePress.elapsed()));
            std::fflush(stdout);
            // The refusal stays a moment, then goes; the next press comes after it went.
            EXPECT_TRUE(
                DesktopApplicationHarness::waitFor([&] { return !showsOneOf(vantro, refusalTitles); }, 8s));
        }
        EXPECT_EQ(count("realtimeConnections"), connections) << "the service was reached";
        EXPECT_EQ(recordings.firstSince(since, 0ms), std::nullopt) << "the microphone was opened";
        EXPECT_FALSE(test::showsButton(vantro, test::resultWindowButtons));
        EXPECT_TRUE(target.isActive());
        const std::optional<FocusedField> field = target.focusedField();
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->secure);
        EXPECT_TRUE(field->text.isEmpty());
    }

    // One dictation into the field that has the focus in `target`, which `turnSecret` makes a
    // password field once the press has captured it (the service hears from the application
    // only after the capture): nothing is typed into it, and the text waits in the result
    // window, which is closed afterwards.
    void dictateWhileTheFieldTurnsSecret(
        TargetApplication& target, const QString& transcript, const std::function<void()>& turnSecret)
    {
        SCOPED_TRACE(transcript.toStdString());
        EXPECT_TRUE(target.waitUntilSettled(30s, lookUpBound)) << "the application never settled";
        const std::optional<FocusedField> before = target.focusedField();
        ASSERT_TRUE(before && !before->secure) << "no plain field has the focus before the dictation";
        harness->emulator().setFaults(QJsonObject { { QStringLiteral("transcript"), transcript } });
        const int transcriptsBefore = harness->transcripts().size();
        const auto count
            = [&](const char* key) { return harness->emulator().status().value(QLatin1String(key)).toInt(); };
        ASSERT_TRUE(test::dictate(
            *harness, phrase,
            [&] {
                const int connections = count("realtimeConnections");
                harness->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
                EXPECT_TRUE(DesktopApplicationHarness::waitFor(
                    [&] { return count("realtimeConnections") > connections; }, 10s))
                    << "the press started no dictation";
                turnSecret();
                EXPECT_TRUE(target.waitForField([](const FocusedField& f) { return f.secure; }, 10s))
                    << "the field did not become a password field";
            },
            [] { harness->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys)); }));
        ASSERT_TRUE(DesktopApplicationHarness::waitFor(
            [&] { return harness->transcripts().size() > transcriptsBefore; }, 20s))
            << "the service sent no transcript";
        const qint64 vantro = harness->application().processId();
        const auto waitsInTheResultWindow = [&] {
            return test::showsButton(vantro, test::resultWindowButtons)
                && test::showsText(vantro, transcript);
        };
        EXPECT_TRUE(DesktopApplicationHarness::waitFor(waitsInTheResultWindow, 15s))
            << "the text is not in the result window";
        // Closed, so the cases after this one start from a ready application; the field is
        // read once its window is in front again.
        test::closeResultWindow(*harness);
        ASSERT_TRUE(target.activate());
        std::optional<FocusedField> field;
        EXPECT_TRUE(target.waitForField([](const FocusedField& f) { return f.secure; }, 10s, &field));
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->text.isEmpty()) << "the password field holds \"" << field->text.toStdString() << '"';
    }

    // Moves the focus with Tab until `condition` holds of the focused field.
    static bool tabTo(TargetApplication& target, const std::function<bool(const FocusedField&)>& condition)
    {
        if (!target.activate())
            return false;
        harness->pressKeys(QStringLiteral("Tab"));
        return target.waitForField(condition, 10s);
    }

    static QString pageUrl()
    {
        return QStringLiteral("file://")
            + QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
                  .filePath(QStringLiteral("tests/integration/Applications/fields.html"));
    }
};

bool named(const FocusedField& field, const char* name)
{
    return field.name == QLatin1String(name);
}

bool holdsExactly(const FocusedField& field, const QString& text)
{
    return field.text.trimmed() == text;
}

TEST_F(ApplicationsEndToEndTest, Chromium)
{
    const std::unique_ptr<TargetApplication> chromium = test::startInstalledApplication(
        { QStringLiteral("chromium"),
            test::chromiumArguments(scratch->filePath(QStringLiteral("chromium-profile")), pageUrl()), {},
            QStringLiteral("^Dictation fields") },
        120s);
    if (!chromium)
        return;
    ASSERT_TRUE(chromium->waitForField([](const FocusedField& f) { return named(f, "line field"); }, 30s))
        << "the page's first field did not take the focus";
    const QString line = QStringLiteral("Chromium line, 落地 one");
    dictateInto(*chromium, line, [&](const FocusedField& f) { return holdsExactly(f, line); });
    ASSERT_TRUE(tabTo(*chromium, [](const FocusedField& f) { return named(f, "area field"); }));
    const QString area = QStringLiteral("Chromium text area two");
    dictateInto(*chromium, area, [&](const FocusedField& f) { return holdsExactly(f, area); });
    ASSERT_TRUE(tabTo(*chromium, [](const FocusedField& f) { return named(f, "rich field"); }));
    const QString rich = QStringLiteral("Chromium rich editor three");
    dictateInto(*chromium, rich, [&](const FocusedField& f) { return holdsExactly(f, rich); });
    ASSERT_TRUE(tabTo(*chromium, [](const FocusedField& f) { return f.secure; }));
    expectRefusals(*chromium, 3);
    // The focus inside a frame of its own document.
    ASSERT_TRUE(tabTo(*chromium, [](const FocusedField& f) { return named(f, "framed secret field"); }));
    expectRefusals(*chromium, 2);
    // A sign-in form that turns its field into a password input (the page sets its type) while
    // the user speaks: the page's key F8 does it here.
    ASSERT_TRUE(tabTo(*chromium, [](const FocusedField& f) { return named(f, "turning field"); }));
    dictateWhileTheFieldTurnsSecret(*chromium, QStringLiteral("Chromium turning field four"),
        [&] { harness->pressKeys(QStringLiteral("F8")); });
}

TEST_F(ApplicationsEndToEndTest, FirefoxEsr)
{
    const QString profile = scratch->filePath(QStringLiteral("firefox-profile"));
    ASSERT_TRUE(QDir().mkpath(profile));
    // A first start without its welcome pages, and nothing that reaches for the closed network.
    ASSERT_TRUE(test::writeFile(profile + QStringLiteral("/user.js"),
        "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
        "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
        "user_pref(\"startup.homepage_welcome_url\", \"\");\n"
        "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
        "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
        "user_pref(\"datareporting.healthreport.uploadEnabled\", false);\n"
        "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
        "user_pref(\"app.normandy.enabled\", false);\n"
        "user_pref(\"app.update.auto\", false);\n"
        "user_pref(\"network.captive-portal-service.enabled\", false);\n"
        "user_pref(\"network.connectivity-service.enabled\", false);\n"
        "user_pref(\"browser.safebrowsing.malware.enabled\", false);\n"
        "user_pref(\"browser.safebrowsing.phishing.enabled\", false);\n"
        "user_pref(\"extensions.update.enabled\", false);\n"
        "user_pref(\"browser.search.update\", false);\n"
        "user_pref(\"signon.rememberSignons\", false);\n"));
    const std::unique_ptr<TargetApplication> firefox = test::startInstalledApplication(
        { QStringLiteral("firefox-esr"),
            { QStringLiteral("--profile"), profile, QStringLiteral("--no-remote"),
                QStringLiteral("--new-instance"), pageUrl() },
            {}, QStringLiteral("^Dictation fields") },
        90s);
    if (!firefox)
        return;
    ASSERT_TRUE(firefox->waitForField([](const FocusedField& f) { return named(f, "line field"); }, 30s))
        << "the page's first field did not take the focus";
    const QString line = QStringLiteral("Firefox line, 落地 one");
    dictateInto(*firefox, line, [&](const FocusedField& f) { return holdsExactly(f, line); });
    ASSERT_TRUE(tabTo(*firefox, [](const FocusedField& f) { return named(f, "area field"); }));
    const QString area = QStringLiteral("Firefox text area two");
    dictateInto(*firefox, area, [&](const FocusedField& f) { return holdsExactly(f, area); });
    ASSERT_TRUE(tabTo(*firefox, [](const FocusedField& f) { return named(f, "rich field"); }));
    const QString rich = QStringLiteral("Firefox rich editor three");
    dictateInto(*firefox, rich, [&](const FocusedField& f) { return holdsExactly(f, rich); });
    ASSERT_TRUE(tabTo(*firefox, [](const FocusedField& f) { return f.secure; }));
    expectRefusals(*firefox, 3);
    // The focus inside a frame of its own document.
    ASSERT_TRUE(tabTo(*firefox, [](const FocusedField& f) { return named(f, "framed secret field"); }));
    expectRefusals(*firefox, 2);
}

// A GTK entry that starts hiding its text (a dialog's "show password" switch turned off) is a
// password field from then on, though it stays the same object on the accessibility bus. One
// hidden between the press and the paste gets nothing, the text waiting in the result window;
// one hidden after a dictation landed in it (so the application has looked at it before) and
// before the next press refuses that press. It logs every change of its text: nothing is typed
// into it once hidden.
TEST_F(ApplicationsEndToEndTest, GtkEntryThatStartsHidingItsText)
{
    const QString log = scratch->filePath(QStringLiteral("hiding-entry.log"));
    const QString program = QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
                                .filePath(QStringLiteral("tests/integration/Applications/hiding_entry.py"));
    const std::unique_ptr<TargetApplication> entry = test::startInstalledApplication(
        // The system's own interpreter, the one its GTK bindings are installed for.
        { QStringLiteral("/usr/bin/python3"), { program, QStringLiteral("Hiding entry"), log }, {},
            QStringLiteral("^Hiding entry$") },
        60s);
    if (!entry)
        return;
    ASSERT_TRUE(entry->waitForField([](const FocusedField& f) { return named(f, "hiding field"); }, 30s));
    const auto logged = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList {};
    };
    // Sends the switch and waits until the entry logged it and reads so on the bus.
    const auto turn = [&](int signal, const char* line, bool secure) {
        const qsizetype before = logged().count(QLatin1String(line));
        ASSERT_EQ(::kill(static_cast<pid_t>(entry->windowProcess()), signal), 0);
        EXPECT_TRUE(DesktopApplicationHarness::waitFor(
            [&] { return logged().count(QLatin1String(line)) > before; }, 5s));
        EXPECT_TRUE(entry->waitForField([&](const FocusedField& f) { return f.secure == secure; }, 5s));
    };
    // What was typed into it since it last started hiding its text.
    const auto typedWhileHidden = [&] {
        const QStringList lines = logged();
        QStringList typed;
        for (qsizetype i = lines.lastIndexOf(QStringLiteral("HIDDEN")) + 1; i > 0 && i < lines.size(); ++i) {
            if (lines[i].startsWith(u"TEXT ") && lines[i].size() > 5)
                typed.append(QString::fromUtf8(QByteArray::fromHex(lines[i].mid(5).toLatin1())));
        }
        return typed;
    };

    dictateWhileTheFieldTurnsSecret(
        *entry, QStringLiteral("hidden before the paste"), [&] { turn(SIGUSR1, "HIDDEN", true); });
    EXPECT_EQ(typedWhileHidden(), QStringList {});

    turn(SIGUSR2, "SHOWN", false);
    const QString shown = QStringLiteral("GTK entry, 落地 one");
    dictateInto(*entry, shown, [&](const FocusedField& f) { return holdsExactly(f, shown); });
    turn(SIGUSR1, "HIDDEN", true);
    expectRefusals(*entry, 2);
    EXPECT_EQ(typedWhileHidden(), QStringList {});
}

TEST_F(ApplicationsEndToEndTest, Kate)
{
    const QString note = scratch->filePath(QStringLiteral("kate-notes.txt"));
    ASSERT_TRUE(test::writeFile(note, {}));
    const std::unique_ptr<TargetApplication> kate = test::startInstalledApplication(
        { QStringLiteral("kate"), { QStringLiteral("--new"), note }, {}, QStringLiteral("kate-notes\\.txt") },
        60s);
    if (!kate)
        return;
    // Kate marks tabs, fillers and status-bar buttons focused around its editor.
    ASSERT_TRUE(kate->waitForField([](const FocusedField& f) { return f.role == u"text"; }, 30s));
    const QString text = QStringLiteral("Kate editor, 落地 one");
    dictateInto(*kate, text, [&](const FocusedField& f) { return holdsExactly(f, text); });
    // Kate keeps its editor marked focused while the shortcut's grab holds the keyboard: only
    // the paste's wait for the keys to come up keeps the keys from going to the grab instead.
    landsWhicheverWayTheStopIsPressed(*kate, QStringLiteral("Kate, 落地"));
}

// KWrite, Kate's plain sibling, the same way; and a stop press held longer than a person
// usually holds one: nothing typed while it is down, the text once it is up, and past the
// paste's bound the result window instead.
TEST_F(ApplicationsEndToEndTest, KWrite)
{
    const QString note = scratch->filePath(QStringLiteral("kwrite-notes.txt"));
    ASSERT_TRUE(test::writeFile(note, {}));
    const std::unique_ptr<TargetApplication> kwrite = test::startInstalledApplication(
        { QStringLiteral("kwrite"), { note }, {}, QStringLiteral("kwrite-notes\\.txt") }, 60s);
    if (!kwrite)
        return;
    ASSERT_TRUE(kwrite->waitForField([](const FocusedField& f) { return f.role == u"text"; }, 30s));
    landsWhicheverWayTheStopIsPressed(*kwrite, QStringLiteral("KWrite, 落地"));
    dictateWithTheStopHeld(*kwrite, QStringLiteral("KWrite held a second"), 1200ms);
    dictateWithTheStopHeld(*kwrite, QStringLiteral("KWrite held past the bound"), 3500ms);
}

// In a terminal the paste is Control+Shift+V and a line break of the text never reaches the
// shell as Return: the two lines arrive as one, at the prompt, run by nobody.
TEST_F(ApplicationsEndToEndTest, Konsole)
{
    const QString marker = scratch->filePath(QStringLiteral("ran-by-a-line-break"));
    const std::unique_ptr<TargetApplication> konsole = test::startInstalledApplication(
        { QStringLiteral("konsole"),
            { QStringLiteral("--separate"), QStringLiteral("--nofork"), QStringLiteral("--workdir"),
                scratch->path() },
            // Its plain title names the working directory ("<directory> : bash").
            {}, QRegularExpression::escape(QFileInfo(scratch->path()).fileName()) },
        60s);
    if (!konsole)
        return;
    ASSERT_TRUE(showsItsPrompt(*konsole));
    const QString transcript = QStringLiteral("touch ") + marker + QStringLiteral("\necho dictated");
    const QString joined = QStringLiteral("touch ") + marker + QStringLiteral(" echo dictated");
    dictateInto(*konsole, transcript, [&](const FocusedField& f) { return f.text.contains(joined); });
    DesktopApplicationHarness::waitFor([] { return false; }, 500ms);
    EXPECT_FALSE(QFile::exists(marker)) << "a line break of the text ran a command";
}

// GNOME Terminal as a person starts it: the command asks the session bus for the terminal
// server, which owns the window and runs only in a UTF-8 locale. It asks every new clipboard
// owner what it offers, and a paste that comes before the answer does nothing: the text
// lands only when the paste keys wait for that look. As in every terminal, the two dictated
// lines arrive as one, at the prompt, run by nobody.
TEST_F(ApplicationsEndToEndTest, GnomeTerminal)
{
    const QString marker = scratch->filePath(QStringLiteral("ran-in-gnome-terminal"));
    QProcessEnvironment locale;
    locale.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    const QStringList arguments { QStringLiteral("--title=Dictation terminal"),
        QStringLiteral("--working-directory=") + scratch->path() };
    TargetApplication::Launch launch { QStringLiteral("gnome-terminal"), arguments, locale,
        QStringLiteral("^Dictation terminal$") };
    launch.serverStartedByTheBus = true;
    const std::unique_ptr<TargetApplication> terminal = test::startInstalledApplication(launch, 60s);
    if (!terminal)
        return;
    ASSERT_TRUE(showsItsPrompt(*terminal));
    const QString transcript = QStringLiteral("touch ") + marker + QStringLiteral("\necho dictated");
    const QString joined = QStringLiteral("touch ") + marker + QStringLiteral(" echo dictated");
    dictateInto(*terminal, transcript, [&](const FocusedField& f) { return f.text.contains(joined); });
    DesktopApplicationHarness::waitFor([] { return false; }, 500ms);
    EXPECT_FALSE(QFile::exists(marker)) << "a line break of the text ran a command";
}

TEST_F(ApplicationsEndToEndTest, Gedit)
{
    const QString note = scratch->filePath(QStringLiteral("gedit-notes.txt"));
    ASSERT_TRUE(test::writeFile(note, {}));
    const std::unique_ptr<TargetApplication> gedit
        = test::startInstalledApplication({ QStringLiteral("gedit"), { QStringLiteral("--standalone"), note },
                                              {}, QStringLiteral("gedit-notes\\.txt") },
            60s);
    if (!gedit)
        return;
    ASSERT_TRUE(gedit->waitForField([](const FocusedField& f) { return f.role == u"text"; }, 30s));
    const QString text = QStringLiteral("gedit editor, 落地 one");
    dictateInto(*gedit, text, [&](const FocusedField& f) { return holdsExactly(f, text); });
}

// LibreOffice Writer through its GTK 3 plugin, the only one with accessibility, on a long
// document whose tree has hundreds of objects. Besides the dictation, the figures of a capture
// there: the main thread's longest stall while capture runs (measured here, in this process,
// with the same capture the application runs, once with the document's focus announced and
// once without, when the window is searched), and the time from the press to the microphone
// opening in the application.
TEST_F(ApplicationsEndToEndTest, LibreOfficeWriterWithALongDocument)
{
    const QString document = writeLongDocument(scratch->filePath(QStringLiteral("long-report.fodt")));
    ASSERT_FALSE(document.isEmpty());
    // A profile of its own that skips the first-start dialogs.
    const QString profile = test::officeProfileArgument(scratch->filePath(QStringLiteral("office-profile")));
    ASSERT_FALSE(profile.isEmpty());

    // This process's own capture, following the focus from before the document opens, with the
    // desktop on a thread of its own, as the application does.
    const std::shared_ptr<AccessibilityDesktop> desktop = makeSystemAccessibilityDesktop();
    auto diagnostics = std::make_shared<FakeInsertionDiagnosticRecorder>();
    FocusedTextTargetHandler capture(
        { desktop, std::make_shared<ProcfsProcessTable>(), diagnostics, {}, {}, {}, {}, {} });
    capture.followFocus(true);

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
    const std::unique_ptr<TargetApplication> writer = test::startInstalledApplication(
        { QStringLiteral("soffice"),
            { profile, QStringLiteral("--writer"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                document },
            environment, QStringLiteral("long-report.*LibreOffice") },
        120s);
    if (!writer)
        return;
    ASSERT_TRUE(writer->waitForField([](const FocusedField& f) { return f.role == u"paragraph"; }, 60s))
        << "the document's first paragraph did not take the focus";

    // The longest stretch the event loop went without turning while one capture ran.
    const auto longestStall = [&](DictationTargetCaptureOutcome* outcome) {
        QElapsedTimer sinceLastTurn;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(
            &ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceLastTurn.restart()); });
        std::optional<QCoro::Task<DictationTargetCaptureOutcome>> capturing;
        sinceLastTurn.start();
        ticker.start();
        QTimer::singleShot(20, [&] { capturing.emplace(capture.capture()); });
        // The event loop turns all along: the harness's own wait sleeps between its looks.
        if (test::runUntil([&] { return capturing && capturing->isReady(); }, 10s)) {
            *outcome = test::runUntilFinished(std::move(*capturing));
            if (outcome->target())
                capture.discard(*outcome->target());
        }
        test::runFor(50ms);
        longest = std::max(longest, sinceLastTurn.elapsed());
        ticker.stop();
        return longest;
    };
    ASSERT_TRUE(writer->activate());
    // The figures are those of a person at work in the document, not of its loading: the
    // office suite lays out the rest of the document for a while after it shows.
    EXPECT_TRUE(writer->waitUntilSettled(60s, lookUpBound)) << "the document never settled";
    qint64 announced = 0;
    qint64 searched = 0;
    for (int round = 0; round < 3; ++round) {
        DictationTargetCaptureOutcome outcome = DictationTargetCaptureOutcome::unavailable();
        diagnostics->events.clear();
        announced = std::max(announced, longestStall(&outcome));
        EXPECT_EQ(outcome.kind(), DictationTargetCaptureOutcome::Kind::captured)
            << testing::PrintToString(diagnostics->events);
    }
    // Without announcements the window is searched, still within the bound.
    capture.followFocus(false);
    for (int round = 0; round < 3; ++round) {
        DictationTargetCaptureOutcome outcome = DictationTargetCaptureOutcome::unavailable();
        diagnostics->events.clear();
        searched = std::max(searched, longestStall(&outcome));
        EXPECT_NE(outcome.kind(), DictationTargetCaptureOutcome::Kind::blocked)
            << testing::PrintToString(diagnostics->events);
    }
    std::printf("LibreOffice Writer, long document: longest main-thread stall during a capture %lld ms "
                "with the focus announced, %lld ms with the window searched\n",
        static_cast<long long>(announced), static_cast<long long>(searched));
    std::fflush(stdout);
    // The questions run on the desktop's thread: the main thread only hands them over and
    // records the answer. The bound leaves a sanitized build on a busy machine its slack.
    EXPECT_LT(announced, 100);
    EXPECT_LT(searched, 100);

    // The application's own dictations there: the microphone opens within 300 ms of the press.
    // The application's first dictation also connects to the audio server and builds the HUD
    // for the first time: the first figure here is reported (it is that one when this case
    // runs alone), the second is held to the bound. The press counts from the moment its key
    // events left for the X server.
    RecordingStarts recordings;
    std::optional<qint64> latency[2];
    for (const QString& text :
        { QStringLiteral("Writer paragraph, 落地 one "), QStringLiteral("and two ") }) {
        qint64 pressed = 0;
        dictateInto(
            *writer, text.trimmed(), [&](const FocusedField& f) { return f.text.contains(text.trimmed()); },
            [&] { pressed = test::pressShortcutNow(); });
        const std::optional<qint64> recording = recordings.firstSince(pressed);
        ASSERT_TRUE(recording) << "no recording started";
        latency[text.startsWith(u"and") ? 1 : 0] = *recording - pressed;
    }
    std::printf("LibreOffice Writer, long document: press to recording %lld ms (first dictation in Writer), "
                "%lld ms (second)\n",
        static_cast<long long>(*latency[0]), static_cast<long long>(*latency[1]));
    std::fflush(stdout);
    EXPECT_LT(*latency[1], 300);

    landsWhicheverWayTheStopIsPressed(*writer, QStringLiteral("Writer, 落地"));
}

} // namespace
} // namespace vantro
