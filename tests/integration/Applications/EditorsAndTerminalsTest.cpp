// Dictation into editors, terminals and an office suite. The office suite also gives the figures
// of a capture in a long document: the longest stall of the main thread while capture runs, and
// the time from the press to the microphone opening.
#include "ApplicationsEndToEndTest.h"
#include "DictationSteps.h"
#include "PressToRecording.h"

#include "Platform/Accessibility/SystemAccessibilityDesktop.h"
#include "Platform/Process/ProcfsProcessTable.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/FocusedTextTargetChecks.h"
#include "Services/FocusedTextTargetHandler.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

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

TEST_F(ApplicationsEndToEndTest, Kate)
{
    const QString note = scratch->filePath(QStringLiteral("kate-notes.txt"));
    ASSERT_TRUE(writeFile(note, {}));
    const std::unique_ptr<TargetApplication> kate = startInstalledApplication(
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
    ASSERT_TRUE(writeFile(note, {}));
    const std::unique_ptr<TargetApplication> kwrite = startInstalledApplication(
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
    const TargetApplication::Launch launch { QStringLiteral("konsole"),
        { QStringLiteral("--separate"), QStringLiteral("--nofork"), QStringLiteral("--workdir"),
            scratch->path() },
        // Its plain title names the working directory ("<directory> : bash").
        {}, QRegularExpression::escape(QFileInfo(scratch->path()).fileName()) };
    std::unique_ptr<TargetApplication> konsole = startInstalledApplication(launch, 60s);
    if (!konsole)
        return;
    // On a starved machine a Konsole was once seen with its shell running and nothing but line
    // breaks on the bus, Return or not. A person gives up on that window and opens another.
    if (std::optional<FocusedField> read; !promptShows(*konsole, &read)) {
        std::printf("Konsole: the first window showed no prompt; opening another\n");
        std::fflush(stdout);
        konsole = nullptr; // the first one goes before the second starts, both having one title
        konsole = startInstalledApplication(launch, 60s);
        if (!konsole)
            return;
    }
    dictateTwoLinesAtThePrompt(*konsole, marker);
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
    const std::unique_ptr<TargetApplication> first = startInstalledApplication(launch, 60s);
    if (!first)
        return;
    // On a starved machine the server's first start can outlast the command's own wait for it
    // ("Timeout was reached"): the window opens with no shell in it, or with one whose prompt
    // never shows, Return or not. A person gives up on that window and opens another terminal,
    // which the server, running by then, starts at once. The first window is left open and goes
    // with the server at the end.
    std::unique_ptr<TargetApplication> again;
    TargetApplication* terminal = first.get();
    if (std::optional<FocusedField> read; !promptShows(*first, &read)) {
        std::printf("GNOME Terminal: the first window showed no prompt; opening another\n");
        std::fflush(stdout);
        TargetApplication::Launch another = launch;
        another.arguments.first() = QStringLiteral("--title=Dictation terminal, again");
        another.windowTitle = QStringLiteral("^Dictation terminal, again$");
        again = startInstalledApplication(another, 60s);
        if (!again)
            return;
        terminal = again.get();
    }
    dictateTwoLinesAtThePrompt(*terminal, marker);
}

TEST_F(ApplicationsEndToEndTest, Gedit)
{
    const QString note = scratch->filePath(QStringLiteral("gedit-notes.txt"));
    ASSERT_TRUE(writeFile(note, {}));
    const std::unique_ptr<TargetApplication> gedit
        = startInstalledApplication({ QStringLiteral("gedit"), { QStringLiteral("--standalone"), note }, {},
                                        QStringLiteral("gedit-notes\\.txt") },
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
    const QString profile = officeProfileArgument(scratch->filePath(QStringLiteral("office-profile")));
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
    const std::unique_ptr<TargetApplication> writer
        = startInstalledApplication({ QStringLiteral("soffice"),
                                        { profile, QStringLiteral("--writer"), QStringLiteral("--norestore"),
                                            QStringLiteral("--nologo"), document },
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
        if (runUntil([&] { return capturing && capturing->isReady(); }, 10s)) {
            *outcome = runUntilFinished(std::move(*capturing));
            if (outcome->target())
                capture.discard(*outcome->target());
        }
        runFor(50ms);
        longest = std::max(longest, sinceLastTurn.elapsed());
        ticker.stop();
        return longest;
    };
    ASSERT_TRUE(writer->activate());
    // The figures are those of a person at work in the document, not of its loading: the
    // office suite lays out the rest of the document for a while after it shows.
    EXPECT_TRUE(writer->waitUntilSettled(60s, FocusedTextTargetChecks::lookUpBound))
        << "the document never settled";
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
            [&] { pressed = pressShortcutNow(); });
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
} // namespace vantro::test
