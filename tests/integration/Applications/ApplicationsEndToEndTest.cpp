/*
 * Runs whole dictations into other programs' fields and checks where the text ends up. A dictation
 * waits until the target has settled, notes its focused field, tells the emulated service what
 * transcript to answer, makes the two shortcut presses and waits until the service's list of
 * transcripts grows. Only then is the field or the result window judged. The harness is shared
 * between cases, so the steps that expect text in the result window close it and bring the target
 * back to the front. A fatal assertion leaves only the function it stands in, so a caller that
 * must stop has to check for that itself.
 */
#include "ApplicationsEndToEndTest.h"

#include "AccessibleSnapshot.h"
#include "DeliveredKeys.h"
#include "DesktopApplicationHarness.h"
#include "DictationSteps.h"
#include "PressToRecording.h"

#include "Platform/Process/ProcfsProcessTable.h"
#include "Services/FocusedTextTargetChecks.h"
#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

// An application is ready for a press once it answers about its field within the time a
// capture gives each look-up: a slower one is rightly given up on.
constexpr std::chrono::milliseconds lookUpBound = FocusedTextTargetChecks::lookUpBound;

// What the HUD says when a press is refused, in either interface language.
const QStringList refusalTitles { QStringLiteral("Temporarily Unavailable"), QStringLiteral("暂时不可用") };

// Whether the application shows an element named one of `names`, whatever its role.
bool showsOneOf(qint64 pid, const QStringList& names)
{
    // The tree is read afresh on each call, so the answer can be polled; an empty snapshot counts
    // as not showing the names.
    const QList<AccessibleNode> nodes = accessibleSnapshot(pid);
    return std::any_of(
        nodes.begin(), nodes.end(), [&](const AccessibleNode& node) { return names.contains(node.name); });
}

// The processes whose parent is `pid`, as "name (process)", for a failure's report.
std::string childProcesses(qint64 pid)
{
    ProcfsProcessTable table;
    std::string found;
    for (const qint32 process : table.allProcessIdentifiers()) {
        // Only direct children match, so a program started by a shell under `pid` is not listed.
        if (table.parentOf(process) != pid)
            continue;
        found += processCommand(process).toStdString() + " (" + std::to_string(process) + ") ";
    }
    return found.empty() ? "none" : found;
}

} // namespace

void ApplicationsEndToEndTest::SetUpTestSuite()
{
    startSuite(QStringLiteral("applications-XXXXXX"));
}

void ApplicationsEndToEndTest::TearDownTestSuite()
{
    harness = nullptr; // shared with the other cases of the program
    // The scratch belongs to this suite, unlike the harness, so it is deleted here and nulled to
    // leave no dangling pointer in the static.
    delete scratch;
    scratch = nullptr;
}

void ApplicationsEndToEndTest::SetUp()
{
    // A case that cannot run leaves before the harness is touched. The pointer may then be null,
    // and TearDown tests it before using it.
    if (!DesktopApplicationHarness::caseCanRun(missing, startError))
        return;
    ASSERT_NE(harness, nullptr);
    ASSERT_EQ(harness->application().state(), QProcess::Running) << "the application is gone";
    // Done anew for each case, because dictateInto ends by comparing the clipboard with
    // `userClipboard`, type by type.
    holdUserClipboard();
}

void ApplicationsEndToEndTest::TearDown()
{
    // Only a failed case is reported, under its own name, so that the reports of several cases can
    // be told apart.
    if (HasFailure() && harness)
        harness->reportFailure(QStringLiteral("applications-")
            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
}

void ApplicationsEndToEndTest::dictateInto(TargetApplication& target, const QString& transcript,
    const std::function<bool(const FocusedField&)>& landed, const std::function<void()>& press,
    StopHold stopHold)
{
    SCOPED_TRACE(transcript.toStdString());
    EXPECT_TRUE(target.waitUntilSettled(30s, lookUpBound)) << "the application never settled";
    // Kept until the end, where its role and name tell whether the focus is still in the same
    // field. The assertion is fatal because it is dereferenced there.
    std::optional<FocusedField> before = target.focusedField();
    ASSERT_TRUE(before) << "no focused field before the dictation";
    // Set before the first press, since the service answers the coming dictation with it.
    harness->emulator().setFaults(QJsonObject { { QStringLiteral("transcript"), transcript } });
    // The list still holds the transcripts of earlier dictations, so only its growth past this
    // size shows that a new one was sent.
    const int transcriptsBefore = harness->transcripts().size();
    // Recording starts before the first press and lasts until the function returns, so a paste key
    // is counted whenever it comes.
    const DeliveredKeys toVantro(harness->window().toUInt());
    ASSERT_TRUE(toVantro.isRecording()) << "the X server records no key events";
    // The harness's own dictation makes both presses itself. As soon as either press is special,
    // the two are passed to `dictate` separately; with only a hold given, `press` goes in empty.
    if (press || stopHold > 0ms) {
        ASSERT_TRUE(dictate(*harness, phrase, press, [stopHold] {
            if (stopHold > 0ms)
                holdDictationKeys(stopHold);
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
    // The result is checked without leaving the function: a text that missed the field may be in
    // the result window, which must still be found and closed below. `after` receives what was
    // read, for the failure message and the comparison of the field.
    const bool didLand = target.waitForField(landed, 10s, &after);
    EXPECT_TRUE(didLand) << "the field holds \""
                         << (after ? after->text.toStdString() : std::string("(no field)"))
                         << "\"; the application "
                         << describeAccessibility(target.windowProcess()).toStdString();
    // The time includes the wait for the transcript, because the timer started before it.
    if (didLand)
        std::printf("%s: \"%s\" landed %lld ms after the second press's keys came up\n",
            ::testing::UnitTest::GetInstance()->current_test_info()->name(), qPrintable(transcript),
            static_cast<long long>(sinceSecondPress.elapsed()));
    std::fflush(stdout);
    if (showsButton(harness->application().processId(), resultWindowButtons)) {
        ADD_FAILURE() << "the text went to the result-fallback window";
        // Closed, so the cases after this one start from a ready application.
        closeResultWindow(*harness);
        // The result is ignored, as a report may or may not come. Any report is dealt with before
        // the target is activated, so that its window does not take the focus again.
        declineProblemReport(*harness, 3s);
        target.activate();
    }
    EXPECT_EQ(toVantro.presses(pasteKeysym), 0) << "a paste key reached the application";
    // The focus stayed where it was.
    EXPECT_TRUE(target.isActive());
    // Fatal, because the next two lines dereference it. Role and name identify the field; its text
    // is left out, since the dictation changed it.
    ASSERT_TRUE(after);
    EXPECT_EQ(after->role.toStdString(), before->role.toStdString());
    EXPECT_EQ(after->name.toStdString(), before->name.toStdString());
    // The paste went through the clipboard; a moment later the user's own bytes are back.
    QMap<QString, QByteArray> restored;
    // Polled for up to 8 s, because the clipboard is put back some time after the text lands.
    // `restored` is filled so that the loop can name the type that differs.
    EXPECT_TRUE(clipboardComesBackAs(userClipboard, heldClipboardTypes, 8s, &restored));
    for (const QString& type : heldClipboardTypes) {
        SCOPED_TRACE(type.toStdString());
        // Compared as hex so that image bytes stay readable in a failure. A type missing from the
        // map yields an empty value and so differs from any held bytes.
        EXPECT_EQ(restored.value(type).toHex(), userClipboard.value(type).toHex());
    }
}

bool ApplicationsEndToEndTest::promptShows(TargetApplication& terminal, std::optional<FocusedField>* read)
{
    // White space alone is not a prompt: a blank terminal can still report a text of empty lines.
    const auto prompt
        = [](const FocusedField& f) { return f.role == u"terminal" && !f.text.trimmed().isEmpty(); };
    // On a busy machine a terminal was once seen blank on the bus for good, its shell running:
    // its accessible text missed the first prompt. A person facing a blank terminal presses
    // Return, and so the next prompt shows.
    if (terminal.waitForField(prompt, 20s, read))
        return true;
    // Return goes to whichever window has the keyboard, so it is sent only if a terminal was the
    // focused field and its window could be activated. `read` must not be null.
    if (!*read || (*read)->role != u"terminal" || !terminal.activate())
        return false;
    DesktopApplicationHarness::run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") });
    // The second wait has its own full bound, so a blank terminal can take over 40 s before the
    // answer is false.
    return terminal.waitForField(prompt, 20s, read);
}

bool ApplicationsEndToEndTest::showsItsPrompt(TargetApplication& terminal)
{
    std::optional<FocusedField> read;
    const bool shown = promptShows(terminal, &read);
    // Not fatal: the caller gets the answer and decides whether its case can go on.
    EXPECT_TRUE(shown) << "no prompt; the focused field "
                       << (read ? read->role.toStdString() + " \"" + read->text.toStdString() + '"' : "none")
                       << "; the window " << (terminal.isActive() ? "" : "not ")
                       << "active; processes under it: " << childProcesses(terminal.windowProcess()) << "; "
                       << describeAccessibility(terminal.windowProcess()).toStdString();
    return shown;
}

void ApplicationsEndToEndTest::dictateWithTheStopHeld(
    TargetApplication& target, const QString& transcript, StopHold hold)
{
    SCOPED_TRACE(transcript.toStdString());
    // Splits the two expected outcomes: a hold of 1500 ms must land in the field, one of 2500 ms
    // must end in the result window. Exactly 2 s counts as the shorter kind.
    const bool pastTheBound = hold > 2s;
    EXPECT_TRUE(target.waitUntilSettled(30s, lookUpBound)) << "the application never settled";
    const std::optional<FocusedField> before = target.focusedField();
    ASSERT_TRUE(before) << "no focused field before the dictation";
    harness->emulator().setFaults(QJsonObject { { QStringLiteral("transcript"), transcript } });
    const int transcriptsBefore = harness->transcripts().size();
    const DeliveredKeys toVantro(harness->window().toUInt());
    ASSERT_TRUE(toVantro.isRecording()) << "the X server records no key events";
    QElapsedTimer held;
    // The stop step only puts the keys down and starts the clock. All later waits are measured
    // from that moment, so the time the transcript takes is part of the hold.
    ASSERT_TRUE(dictate(*harness, phrase, {}, [&] {
        dictationKeysDown();
        held.start();
    }));
    // From here on, an assertion that returns early still lets the keys go; left down, they would
    // disturb the cases that follow. On the normal path they are released explicitly below and
    // once more by this guard.
    const auto up = qScopeGuard([] { dictationKeysUp(); });
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return harness->transcripts().size() > transcriptsBefore; }, 20s))
        << "the service sent no transcript";
    const qint64 vantro = harness->application().processId();
    if (pastTheBound) {
        // Only the rest of the hold is waited for: with a hold of 3000 ms and 800 ms gone, the
        // window has 2200 ms to appear.
        EXPECT_TRUE(
            DesktopApplicationHarness::waitFor([&] { return showsButton(vantro, resultWindowButtons); },
                std::chrono::milliseconds(hold.count() - held.elapsed())))
            << "the keys are still down and the text is not in the result window";
    } else {
        // The condition never holds, so this is a plain pause. It ends 200 ms before the release
        // to leave time for reading the tree: with a hold of 1500 ms and 700 ms gone, it lasts 600
        // ms.
        DesktopApplicationHarness::waitFor(
            [] { return false; }, hold - 200ms - std::chrono::milliseconds(held.elapsed()));
    }
    // Still held: nothing of the text anywhere in the application (its field may read as
    // unfocused while the grab holds the keyboard).
    const auto typedIntoTheApplication = [&] {
        const QList<AccessibleNode> nodes = accessibleSnapshot(target.windowProcess());
        // Without this check an unreadable tree would pass as one that does not contain the
        // transcript.
        EXPECT_FALSE(nodes.isEmpty()) << "the application's tree could not be read";
        return std::any_of(nodes.begin(), nodes.end(),
            [&](const AccessibleNode& node) { return node.text.contains(transcript); });
    };
    EXPECT_FALSE(typedIntoTheApplication()) << "typed into with the keys down";
    DesktopApplicationHarness::waitFor(
        [] { return false; }, std::chrono::milliseconds(hold.count() - held.elapsed()));
    dictationKeysUp();
    // Taken on the same clock as the landing below: released at 1510 ms and landed at 1830 ms
    // prints 320 ms.
    const qint64 letGo = held.elapsed();

    if (pastTheBound) {
        EXPECT_TRUE(showsText(vantro, transcript)) << "the result window does not hold the text";
        // Text typed late, after the release, gets a second to show up before the tree is searched
        // again.
        DesktopApplicationHarness::waitFor([] { return false; }, 1s);
        EXPECT_FALSE(typedIntoTheApplication()) << "typed into after the bound";
        closeResultWindow(*harness);
        // A hand on a key is no fault of Vantro's: no problem report is offered (one that
        // came anyway is declined, as a person would, so that its window does not take the
        // focus from the programs after this).
        EXPECT_FALSE(declineProblemReport(*harness, 5s))
            << "a problem report was offered for a shortcut held down";
        ASSERT_TRUE(target.activate());
    } else {
        // A count of exactly one also rules out a text typed twice, while letting the field keep
        // what earlier dictations left.
        EXPECT_TRUE(
            target.waitForField([&](const FocusedField& f) { return f.text.count(transcript) == 1; }, 10s))
            << "the text did not land once the keys were up";
        std::printf("%s: held %lld ms, landed %lld ms after the keys came up\n",
            ::testing::UnitTest::GetInstance()->current_test_info()->name(), static_cast<long long>(letGo),
            static_cast<long long>(held.elapsed() - letGo));
        std::fflush(stdout);
        EXPECT_FALSE(showsButton(vantro, resultWindowButtons));
    }
    EXPECT_EQ(toVantro.presses(pasteKeysym), 0) << "a paste key reached the application";
}

void ApplicationsEndToEndTest::landsWhicheverWayTheStopIsPressed(
    TargetApplication& target, const QString& label, int tries)
{
    // Both holds are above zero, so dictateInto makes the stop press through its holding path and
    // not through the harness's own.
    const struct {
        const char* name;
        StopHold hold;
    } stopPresses[] = { { "pressed briefly", 100ms }, { "held 250 ms", 250ms } };
    for (const auto& stop : stopPresses) {
        SCOPED_TRACE(stop.name);
        for (int attempt = 1; attempt <= tries; ++attempt) {
            // Label, hold and try make each text distinct, as in "Editor 250 try 3", so counting
            // it in a field that fills up finds only this dictation.
            const QString text
                = QStringLiteral("%1 %2 try %3").arg(label).arg(stop.hold.count()).arg(attempt);
            dictateInto(
                target, text, [&](const FocusedField& f) { return f.text.count(text) == 1; }, {}, stop.hold);
            // A fatal failure inside dictateInto returns only from there; without this check the
            // remaining tries would run on a broken state.
            if (HasFatalFailure())
                return;
        }
    }
}

void ApplicationsEndToEndTest::expectRefusals(TargetApplication& target, int presses)
{
    const qint64 vantro = harness->application().processId();
    const auto count
        = [&](const char* key) { return harness->emulator().status().value(QLatin1String(key)).toInt(); };
    // Both baselines, this count and the time below, are taken before the first press and compared
    // after the last, so they cover all the presses together.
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
        // Not fatal, so the remaining presses and the closing checks still run.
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
    // No value means that no recording began since the time noted before the presses.
    EXPECT_EQ(recordings.firstSince(since, 0ms), std::nullopt) << "the microphone was opened";
    EXPECT_FALSE(showsButton(vantro, resultWindowButtons));
    EXPECT_TRUE(target.isActive());
    const std::optional<FocusedField> field = target.focusedField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->secure);
    EXPECT_TRUE(field->text.isEmpty());
}

void ApplicationsEndToEndTest::dictateWhileTheFieldTurnsSecret(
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
    ASSERT_TRUE(dictate(
        *harness, phrase,
        [&] {
            // Read just before the press, so that a rise means this press got as far as the
            // service. The field may turn secret only after that; earlier, the press itself would
            // meet a password field and be refused.
            const int connections = count("realtimeConnections");
            harness->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
            EXPECT_TRUE(DesktopApplicationHarness::waitFor(
                [&] { return count("realtimeConnections") > connections; }, 10s))
                << "the press started no dictation";
            turnSecret();
            // The field must be seen as secret before the stop press that follows, or the text
            // could arrive while it is still plain.
            EXPECT_TRUE(target.waitForField([](const FocusedField& f) { return f.secure; }, 10s))
                << "the field did not become a password field";
        },
        [] { harness->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys)); }));
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return harness->transcripts().size() > transcriptsBefore; }, 20s))
        << "the service sent no transcript";
    const qint64 vantro = harness->application().processId();
    // Buttons and text are required together, so a window without this transcript does not count.
    const auto waitsInTheResultWindow
        = [&] { return showsButton(vantro, resultWindowButtons) && showsText(vantro, transcript); };
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(waitsInTheResultWindow, 15s))
        << "the text is not in the result window";
    // Closed, so the cases after this one start from a ready application; the field is
    // read once its window is in front again.
    closeResultWindow(*harness);
    ASSERT_TRUE(target.activate());
    std::optional<FocusedField> field;
    EXPECT_TRUE(target.waitForField([](const FocusedField& f) { return f.secure; }, 10s, &field));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->text.isEmpty()) << "the password field holds \"" << field->text.toStdString() << '"';
}

bool ApplicationsEndToEndTest::tabTo(
    TargetApplication& target, const std::function<bool(const FocusedField&)>& condition)
{
    if (!target.activate())
        return false;
    // Tab is pressed once, in the window just activated; the wait only gives the focus time to
    // arrive. A field two stops away needs two calls.
    harness->pressKeys(QStringLiteral("Tab"));
    return target.waitForField(condition, 10s);
}

bool ApplicationsEndToEndTest::dictateThroughThePage(TargetApplication& browser, const QString& name)
{
    // Set only at the lambda's last line, so an assertion there leaves it false. Fatal failures
    // inside dictateInto or expectRefusals are recorded but do not stop the walk.
    bool through = false;
    // A failed assertion ends the lambda, and the caller's case after it.
    [&] {
        ASSERT_TRUE(browser.waitForField([](const FocusedField& f) { return named(f, "line field"); }, 30s))
            << "the page's first field did not take the focus";
        // Contains Chinese characters, so the exact comparison also covers text outside ASCII.
        const QString line = name + QStringLiteral(" line, 落地 one");
        dictateInto(browser, line, [&](const FocusedField& f) { return holdsExactly(f, line); });
        // The steps follow the page's Tab order, one Tab each: line, area, rich editor, password
        // field, framed password field.
        ASSERT_TRUE(tabTo(browser, [](const FocusedField& f) { return named(f, "area field"); }));
        const QString area = name + QStringLiteral(" text area two");
        dictateInto(browser, area, [&](const FocusedField& f) { return holdsExactly(f, area); });
        ASSERT_TRUE(tabTo(browser, [](const FocusedField& f) { return named(f, "rich field"); }));
        const QString rich = name + QStringLiteral(" rich editor three");
        dictateInto(browser, rich, [&](const FocusedField& f) { return holdsExactly(f, rich); });
        ASSERT_TRUE(tabTo(browser, [](const FocusedField& f) { return f.secure; }));
        expectRefusals(browser, 3);
        // The focus inside a frame of its own document.
        ASSERT_TRUE(tabTo(browser, [](const FocusedField& f) { return named(f, "framed secret field"); }));
        expectRefusals(browser, 2);
        through = true;
    }();
    return through;
}

void ApplicationsEndToEndTest::dictateTwoLinesAtThePrompt(TargetApplication& terminal, const QString& marker)
{
    ASSERT_TRUE(showsItsPrompt(terminal));
    // With the marker /tmp/m, "touch /tmp/m", a line break and "echo dictated" must show up as
    // "touch /tmp/m echo dictated". The marker must not exist beforehand.
    const QString transcript = QStringLiteral("touch ") + marker + QStringLiteral("\necho dictated");
    const QString joined = QStringLiteral("touch ") + marker + QStringLiteral(" echo dictated");
    dictateInto(terminal, transcript, [&](const FocusedField& f) { return f.text.contains(joined); });
    // Gives a shell that did run the command time to create the file, so that its absence means
    // something.
    DesktopApplicationHarness::waitFor([] { return false; }, 500ms);
    EXPECT_FALSE(QFile::exists(marker)) << "a line break of the text ran a command";
}

QString ApplicationsEndToEndTest::pageUrl()
{
    return QStringLiteral("file://")
        + QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
              .filePath(QStringLiteral("tests/integration/Applications/fields.html"));
}

bool named(const FocusedField& field, const char* name)
{
    return field.name == QLatin1String(name);
}

bool holdsExactly(const FocusedField& field, const QString& text)
{
    // Only the field's side is trimmed, so `text` must not begin or end with white space; white
    // space inside must match exactly.
    return field.text.trimmed() == text;
}

} // namespace vantro::test
