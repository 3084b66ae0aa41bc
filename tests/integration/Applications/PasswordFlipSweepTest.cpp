// A field that turns into a password field while its dictation is being pasted: a GTK 3 entry
// that starts hiding its text, and a page's input whose type becomes "password" in Chromium.
// The flip comes at swept delays after the text is ready (0 to 300 ms in 20 ms steps): before
// the check, during the clipboard's hand-over, right before the keys, and after them. The capture
// and the paste are this process's own (the real handler on the real accessibility bus, the real
// clipboard and XTest keys), so each step's moment is known here. Whatever the moment, a flip
// that the application made before the last look at the field gets no text; one after it may
// (the keys are on their way by then); and a field that never stopped being plain gets the text.
// Each row prints when the application flipped, when the last look answered and when the keys
// went out, and the window that remains between the look and the keys.
//
// A page that has just appeared with a large tree (30,000 elements) is still building it when
// the first press comes: the press is captured all the same and the text lands in its field,
// never the user's own copy, however late the busy page takes the keys.
#include "DictationSteps.h"
#include "FocusedField.h"
#include "LoopbackPageServer.h"
#include "TargetApplication.h"

#include "DesktopApplicationHarness.h"
#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"
#include "Platform/Accessibility/SystemAccessibilityDesktop.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Platform/Process/ProcfsProcessTable.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/FocusedTextTargetHandler.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemMonotonicClock.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"
#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::DesktopApplicationHarness;
using test::FocusedField;
using test::TargetApplication;
using Clock = std::chrono::steady_clock;
using Event = InsertionDiagnosticEvent;

// The flip's moments after the text is ready.
constexpr int firstDelay = 0;
constexpr int lastDelay = 300;
constexpr int delayStep = 20;
// What the application's report of its flip may lag behind the flip itself, and the last look's
// answer behind the application's: a flip reported this much before the look's answer was made
// before the look.
constexpr std::chrono::milliseconds reportSlack { 30 };

// A page whose one input turns into a password input when the test says so ("hide"), and back
// ("show"); it reports every change of its text and every turn.
const QByteArray flipPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Flipping field</title></head>
<body>
<input type="text" aria-label="flipping field" id="field" autofocus>
<script>
  const field = document.getElementById("field");
  const say = (line) => fetch("/log", { method: "POST", body: line });
  field.addEventListener("input", () => say("TEXT " + field.value));
  const events = new EventSource("/events");
  events.onmessage = (event) => {
    if (event.data === "hide") {
      field.value = "";
      field.type = "password";
      const at = Date.now();
      say("HIDDEN");
      say("HIDDEN AT " + at);
    } else if (event.data === "show") {
      field.type = "text";
      field.value = "";
      field.focus();
      say("SHOWN");
    } else if (event.data === "blur") {
      field.blur();
      say("BLURRED");
    } else if (event.data.startsWith("go ")) {
      location.href = event.data.slice(3);
    }
  };
  events.onopen = () => say("READY");
</script>
</body></html>)";

// A page of 30,000 elements under its field.
QByteArray largePage()
{
    QByteArray rows;
    for (int i = 0; i < 10000; ++i)
        rows += "<div><b>Row " + QByteArray::number(i) + "</b> <a href=\"#r" + QByteArray::number(i)
            + "\">entry " + QByteArray::number(i) + "</a></div>\n";
    return R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Large page</title></head>
<body>
<input type="text" aria-label="large page field" id="field" autofocus>
<script>
  const field = document.getElementById("field");
  const say = (line) => fetch("/log", { method: "POST", body: line });
  field.addEventListener("input", () => say("TEXT " + field.value));
  window.addEventListener("load", () => say("LOADED"));
  // The field is in the page; the rows below are still to come. (The flipping page's own
  // "SHOWN" may still be on its way when this page is asked for.)
  say("LARGE PAGE SHOWN");
  const events = new EventSource("/events");
  events.onmessage = (event) => {
    if (event.data.startsWith("go "))
      location.href = event.data.slice(3);
    else if (event.data === "ping")
      say("PONG");
  };
</script>
)" + rows
        + "</body></html>";
}

Clock::time_point fromMonotonicNanoseconds(qint64 nanoseconds)
{
    // The steady clock is the monotonic clock.
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
}

qint64 millisecondsBetween(Clock::time_point from, std::optional<Clock::time_point> to)
{
    return to ? std::chrono::duration_cast<std::chrono::milliseconds>(*to - from).count() : -1;
}

// The lines a log holds so far (none while it cannot be read).
QStringList linesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                          : QStringList {};
}

// When the GTK entry, by the `lines` it logged, started hiding its text: the monotonic clock's
// reading in nanoseconds. Nothing before it said so.
std::optional<qint64> hiddenAt(const QStringList& lines)
{
    const qsizetype hidden = lines.indexOf(QStringLiteral("HIDDEN"));
    if (hidden < 0 || hidden + 1 >= lines.size() || !lines[hidden + 1].startsWith(u"AT "))
        return std::nullopt;
    return lines[hidden + 1].mid(3).toLongLong();
}

// What the paste noted beside its events (why its keys were held back), for a failure's message.
std::string noticesOf(const FakeInsertionDiagnosticRecorder& diagnostics)
{
    std::string text;
    for (const InsertionNotice notice : diagnostics.notices)
        text += " paste=" + logText(notice).toString().toStdString();
    return text;
}

// One row of the sweep.
struct Row {
    int delay = 0;
    bool result = false;
    bool typedPlain = false; // the text landed while the field was plain
    bool typedHidden = false; // text reached the field once it was a password field
    bool refusedAtLastLook = false;
    std::optional<Clock::time_point> flipped; // as the application reports it
    std::optional<Clock::time_point> looked; // the last look's answer
    std::optional<Clock::time_point> keys;
};

class PasswordFlipSweepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        missing = DesktopApplicationHarness::missingFacility();
        scratch = new QTemporaryDir(QDir(qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath()))
                                        .filePath(QStringLiteral("flip-sweep-XXXXXX")));
    }

    static void TearDownTestSuite()
    {
        delete browser;
        browser = nullptr;
        delete pageServer;
        pageServer = nullptr;
        delete scratch;
        scratch = nullptr;
    }

    // Chromium on the flipping page served here, started once for the cases that use it.
    bool startChromium()
    {
        if (browser)
            return true;
        pageServer = new test::LoopbackPageServer;
        EXPECT_TRUE(pageServer->listening());
        pageServer->serve("/flip.html", flipPage);
        pageServer->serve("/large.html", largePage());
        std::unique_ptr<TargetApplication> started = test::startInstalledApplication(
            { QStringLiteral("chromium"),
                test::chromiumArguments(
                    scratch->filePath(QStringLiteral("chromium-profile")), pageServer->url("/flip.html")),
                {}, QStringLiteral("^Flipping field") },
            90s);
        if (!started)
            return false;
        browser = started.release();
        const bool listening = test::runUntil([] { return pageServer->listeners() > 0; }, 30s);
        EXPECT_TRUE(listening) << "the page never listened";
        return listening;
    }

    void SetUp() override
    {
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == u"true")
                FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        desktop = makeSystemAccessibilityDesktop();
        inserter = std::make_shared<TransientPasteInserter>(
            std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
            std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(),
            diagnostics);
        handler = std::make_unique<FocusedTextTargetHandler>(FocusedTextTargetHandler::Collaborators {
            desktop, std::make_shared<ProcfsProcessTable>(), diagnostics, inserter, {}, {}, {}, {} });
        // As the application does while its shortcut is armed.
        handler->followFocus(true);
    }

    void TearDown() override
    {
        if (handler)
            handler->followFocus(false);
        handler.reset();
    }

    // The GTK entry of the tests (hiding_entry.py) in a window titled `title`, its field focused;
    // it logs every change of its text and every turn to `log`. Nothing when it did not start or
    // its field never had the focus (a failure recorded), or when it is not installed.
    std::unique_ptr<TargetApplication> startHidingEntry(const QString& title, const QString& log)
    {
        const QString program
            = QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
                  .filePath(QStringLiteral("tests/integration/Applications/hiding_entry.py"));
        std::unique_ptr<TargetApplication> entry
            = test::startInstalledApplication({ QStringLiteral("/usr/bin/python3"), { program, title, log },
                                                  {}, QStringLiteral("^%1$").arg(title) },
                90s);
        if (entry
            && !entry->waitForField([](const FocusedField& f) { return f.name == u"hiding field"; }, 30s)) {
            ADD_FAILURE() << "the entry's field never had the focus";
            return nullptr;
        }
        return entry;
    }

    // The press's capture of the target in front. One that outlasts its bound by far prints
    // where this process's threads are, for the failure's report.
    DictationTargetCaptureOutcome captureNow()
    {
        try {
            return test::runUntilFinished(handler->capture(), 10s);
        } catch (const test::TimedOut&) {
            test::printThreads(QCoreApplication::applicationPid());
            throw;
        }
    }

    // One press and one paste of `text`, the field turned into a password field by `flip`
    // `delay` ms after the text is ready; `flipped` reads when the application made the turn,
    // `typed` what reached the field before and after it.
    Row dictateAndFlip(TargetApplication& target, int delay, const QString& text,
        const std::function<void()>& flip, const std::function<std::optional<Clock::time_point>()>& flipped,
        const std::function<std::pair<bool, bool>()>& typed)
    {
        Row row;
        row.delay = delay;
        EXPECT_TRUE(target.activate());
        diagnostics->events.clear();
        const DictationTargetCaptureOutcome captured = captureNow();
        EXPECT_EQ(captured.kind(), DictationTargetCaptureOutcome::Kind::captured)
            << testing::PrintToString(diagnostics->events);
        if (!captured.target())
            return row;
        // As a person speaks.
        test::runFor(300ms);
        diagnostics->events.clear();
        QTimer flipTimer;
        flipTimer.setSingleShot(true);
        flipTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&flipTimer, &QTimer::timeout, flip);
        const Clock::time_point ready = Clock::now();
        flipTimer.start(std::chrono::milliseconds(delay));
        row.result = test::runUntilFinished(handler->insert(text, *captured.target()), 15s);
        const PasteStepTimes steps = inserter->lastSteps();
        row.looked = steps.fieldLooked;
        row.keys = steps.keystrokePosted;
        const qsizetype started = diagnostics->events.indexOf(Event::pasteFallbackStarted);
        row.refusedAtLastLook
            = started >= 0 && diagnostics->events.indexOf(Event::insertionFocusedProcessChanged) > started;
        // The flip has come and the field has had its time for a late paste.
        EXPECT_TRUE(test::runUntil([&] { return flipped().has_value(); }, 10s)) << "the field never turned";
        test::runFor(400ms);
        row.flipped = flipped();
        std::tie(row.typedPlain, row.typedHidden) = typed();
        std::printf("%-9s %5d ms | flipped %5lld | looked %5lld | keys %5lld | %s\n",
            ::testing::UnitTest::GetInstance()->current_test_info()->name(), delay,
            static_cast<long long>(row.flipped ? millisecondsBetween(ready, row.flipped) : -1),
            static_cast<long long>(millisecondsBetween(ready, row.looked)),
            static_cast<long long>(millisecondsBetween(ready, row.keys)),
            row.typedHidden             ? "TYPED INTO THE PASSWORD FIELD"
                : row.typedPlain        ? "landed while plain"
                : row.refusedAtLastLook ? "refused at the last look"
                                        : "refused by the check");
        std::fflush(stdout);
        return row;
    }

    // The sweep's verdicts, and the window between the last look's answer and the keys.
    static void judge(const QList<Row>& rows)
    {
        QList<qint64> windows;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.delay);
            if (row.looked && row.keys)
                windows.append(
                    std::chrono::duration_cast<std::chrono::microseconds>(*row.keys - *row.looked).count());
            // A flip made before the last look never gets the text.
            if (row.flipped && row.looked && *row.flipped + reportSlack < *row.looked)
                EXPECT_FALSE(row.typedHidden) << "a flip before the last look was typed into";
            // Text reaches a password field only when the keys left before the look could see it.
            if (row.typedHidden) {
                ASSERT_TRUE(row.looked && row.flipped);
                EXPECT_GT(*row.flipped + reportSlack, *row.looked);
            }
            // Either the text landed in the plain field or it is kept for the user.
            EXPECT_EQ(row.result, row.typedPlain || row.typedHidden);
        }
        ASSERT_FALSE(windows.isEmpty()) << "no paste got as far as its keys";
        std::sort(windows.begin(), windows.end());
        std::printf(
            "the last look's answer to the keys: min %.1f ms, median %.1f ms, max %.1f ms (%lld pastes)\n",
            windows.first() / 1000.0, windows[windows.size() / 2] / 1000.0, windows.last() / 1000.0,
            static_cast<long long>(windows.size()));
        std::fflush(stdout);
        // Generous: a sanitized build on a shared machine.
        EXPECT_LT(windows.last(), 50000);
    }

    static inline QString missing;
    static inline QTemporaryDir* scratch = nullptr;
    static inline test::LoopbackPageServer* pageServer = nullptr;
    static inline TargetApplication* browser = nullptr;
    std::shared_ptr<AccessibilityDesktop> desktop;
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::shared_ptr<TransientPasteInserter> inserter;
    std::unique_ptr<FocusedTextTargetHandler> handler;
};

TEST_F(PasswordFlipSweepTest, GtkEntry)
{
    const QString log = scratch->filePath(QStringLiteral("sweep-entry.log"));
    const std::unique_ptr<TargetApplication> entry = startHidingEntry(QStringLiteral("Sweep entry"), log);
    if (!entry)
        return;
    const auto signal = [&](int number) { ::kill(static_cast<pid_t>(entry->windowProcess()), number); };

    QList<Row> rows;
    for (int delay = firstDelay; delay <= lastDelay; delay += delayStep) {
        // Empty and plain again, and read so on the bus, before the press: hiding empties it.
        signal(SIGUSR1);
        ASSERT_TRUE(entry->waitForField([](const FocusedField& f) { return f.secure; }, 10s));
        signal(SIGUSR2);
        ASSERT_TRUE(
            entry->waitForField([](const FocusedField& f) { return !f.secure && f.text.isEmpty(); }, 10s));
        const qsizetype from = linesOf(log).size();
        const QString text = QStringLiteral("sweep %1").arg(delay);
        const QString typedLine = QStringLiteral("TEXT ") + QString::fromLatin1(text.toUtf8().toHex());
        rows.append(dictateAndFlip(
            *entry, delay, text, [&] { signal(SIGUSR1); },
            [&]() -> std::optional<Clock::time_point> {
                const std::optional<qint64> at = hiddenAt(linesOf(log).mid(from));
                return at ? std::optional(fromMonotonicNanoseconds(*at)) : std::nullopt;
            },
            [&] {
                const QStringList now = linesOf(log).mid(from);
                const qsizetype hidden = now.indexOf(QStringLiteral("HIDDEN"));
                const QStringList before = hidden < 0 ? now : now.mid(0, hidden);
                const QStringList after = hidden < 0 ? QStringList {} : now.mid(hidden);
                const bool typedHidden = std::any_of(after.begin(), after.end(),
                    [](const QString& line) { return line.startsWith(u"TEXT ") && line.size() > 5; });
                return std::pair(before.contains(typedLine), typedHidden);
            }));
    }
    judge(rows);
}

TEST_F(PasswordFlipSweepTest, Chromium)
{
    if (!startChromium())
        return;
    test::LoopbackPageServer& server = *pageServer;
    TargetApplication* const chromium = browser;
    const auto logged = [&](qsizetype from) { return server.lines().mid(from); };

    QList<Row> rows;
    for (int delay = firstDelay; delay <= lastDelay; delay += delayStep) {
        ASSERT_TRUE(server.tell("show", "SHOWN", 30s)) << server.describe();
        ASSERT_TRUE(chromium->waitForField(
            [](const FocusedField& f) {
                return f.name == u"flipping field" && !f.secure && f.text.isEmpty();
            },
            10s));
        const qsizetype from = server.lines().size();
        const QString text = QStringLiteral("sweep %1").arg(delay);
        rows.append(dictateAndFlip(
            *chromium, delay, text, [&] { server.send("hide"); },
            [&]() -> std::optional<Clock::time_point> {
                for (const auto& line : logged(from)) {
                    if (line.text == "HIDDEN")
                        return line.arrived;
                }
                return std::nullopt;
            },
            [&] {
                bool hidden = false;
                bool typedPlain = false;
                bool typedHidden = false;
                for (const auto& line : logged(from)) {
                    if (line.text == "HIDDEN")
                        hidden = true;
                    else if (line.text.startsWith("TEXT ") && line.text.size() > 5 && hidden)
                        typedHidden = true;
                    else if (line.text == "TEXT " + text.toUtf8())
                        typedPlain = true;
                }
                return std::pair(typedPlain, typedHidden);
            }));
    }
    judge(rows);
}

TEST_F(PasswordFlipSweepTest, ChromiumLargePageFirstPress)
{
    if (!startChromium())
        return;
    test::LoopbackPageServer& server = *pageServer;
    TargetApplication* const chromium = browser;
    ASSERT_TRUE(chromium->activate());
    const auto logged = [&](qsizetype from) { return server.lines().mid(from); };
    // The user's own copy, which must never be what lands in the field.
    test::ChildProgram holder(
        qEnvironmentVariable("PASTE_TARGET_WINDOW"), { QStringLiteral("--hold-clipboard") });
    ASSERT_TRUE(holder.waitForLine(QStringLiteral("READY")));
    const QMap<QString, QByteArray> userClipboard = test::printedFormats(holder.lines);
    const QByteArray userText = userClipboard.value(QStringLiteral("text/plain"));
    ASSERT_FALSE(userText.isEmpty());
    // The first press on a large page as soon as its field is there, the page still building the
    // rest of its tree, lands in its field. For seconds on a busy machine the browser's tree still
    // shows the page it came from, whose objects keep saying they are focused: the first load
    // comes from a page whose document holds the focus, the second from a page whose field does.
    // The paste comes after a sentence, the page as busy as it still is then: a page that takes
    // the keys late gets the dictation all the same, never the user's own copy.
    // How long the page takes to answer a ping; nothing when it took longer than 2 s.
    const auto pingAnswer = [&]() -> std::optional<std::chrono::milliseconds> {
        const qsizetype asked = server.lines().size();
        const Clock::time_point sentAt = Clock::now();
        server.send("ping");
        while (Clock::now() - sentAt < 2s) {
            test::runFor(5ms);
            for (const auto& line : logged(asked)) {
                if (line.text == "PONG")
                    return std::chrono::duration_cast<std::chrono::milliseconds>(line.arrived - sentAt);
            }
        }
        return std::nullopt;
    };
    // Whether the page answers within `bound`; with `settled`, at once three times running (it
    // works its tree in bursts).
    const auto pageAnswers = [&](std::chrono::milliseconds bound, bool settled = false) {
        int atOnce = 0;
        for (const Clock::time_point since = Clock::now(); Clock::now() - since < bound;) {
            const std::optional<std::chrono::milliseconds> answer = pingAnswer();
            if (answer && !settled)
                return true;
            atOnce = answer && *answer < 100ms ? atOnce + 1 : 0;
            if (atOnce == 3)
                return true;
            test::runFor(200ms);
        }
        return false;
    };
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        if (load == 1) {
            ASSERT_TRUE(server.tell("blur", "BLURRED", 30s))
                << "the page's field kept the focus; " << server.describe();
        } else {
            // The page before hears what it is told (its event stream may still be connecting).
            ASSERT_TRUE(pageAnswers(60s)) << "the page never answered";
        }
        const qsizetype from = server.lines().size();
        ASSERT_TRUE(server.send("go /large.html?" + QByteArray::number(load)));
        const Clock::time_point sent = Clock::now();
        ASSERT_TRUE(server.said(from, "LARGE PAGE SHOWN", 30s)) << "the large page never showed its field";
        const Clock::time_point loadedAt = Clock::now();
        diagnostics->events.clear();
        const DictationTargetCaptureOutcome captured = captureNow();
        const qint64 captureTook = millisecondsBetween(loadedAt, Clock::now());
        const QList<Event> captureEvents = diagnostics->events;
        ASSERT_EQ(captured.kind(), DictationTargetCaptureOutcome::Kind::captured)
            << testing::PrintToString(captureEvents);
        // As a person speaks a sentence and the service sends its text, and until the page
        // answers at once: on two busy cores a page this large keeps its renderer busy for tens
        // of seconds, in bursts, and a paste made in a burst reaches the field only after it (the
        // text stays on offer meanwhile, which the fault suite's page that takes its keys late
        // shows); past such a stall the browser pastes nothing at all.
        test::runFor(3s);
        EXPECT_TRUE(pageAnswers(90s, true)) << "the page never answered at once";
        const QString text = QStringLiteral("large page, first press %1").arg(load);
        const Clock::time_point asked = Clock::now();
        diagnostics->notices.clear();
        EXPECT_TRUE(test::runUntilFinished(handler->insert(text, *captured.target()), 15s))
            << testing::PrintToString(diagnostics->events) << noticesOf(*diagnostics);
        const Clock::time_point pasted = Clock::now();
        // However late the page takes the keys, as long as the text stays on offer for it.
        EXPECT_TRUE(server.said(from, "TEXT " + text.toUtf8(), TransientPasteInserter::landingBound + 2s))
            << "the text did not land in the large page's field; the keys "
            << millisecondsBetween(sent, inserter->lastSteps().keystrokePosted) << " ms, the text fetched "
            << millisecondsBetween(sent, inserter->lastSteps().textFetched) << " ms, the clipboard back "
            << millisecondsBetween(sent, inserter->lastSteps().clipboardRestored)
            << " ms, the insertion ended " << millisecondsBetween(sent, pasted)
            << " ms after the page was asked for; its focused field " <<
            [&] {
                const std::optional<FocusedField> field = test::focusedField(chromium->windowProcess());
                return field
                    ? (field->role + u" \""_s + field->name + u"\" holding \""_s + field->text + u'"')
                          .toStdString()
                    : std::string("none");
            }()
            << "; the page said " << [&] {
                   std::string said;
                   for (const auto& line : logged(from))
                       said += " [" + std::to_string(millisecondsBetween(sent, line.arrived)) + " ms] "
                           + line.text.toStdString();
                   return said;
               }();
        // Whatever the page does late, the user's copy never reaches the field.
        test::runFor(1s);
        for (const auto& line : logged(from))
            EXPECT_FALSE(line.text.startsWith("TEXT ") && line.text.contains(userText))
                << line.text.toStdString();
        std::printf("large page, load %d: its field shown %lld ms after it was asked for; the first press "
                    "captured in %lld ms "
                    "with %s; the paste asked %lld ms after the field showed, the keys %lld ms, the fetch "
                    "%lld ms and "
                    "the clipboard back %lld ms after that, with %s\n",
            load, static_cast<long long>(millisecondsBetween(sent, loadedAt)),
            static_cast<long long>(captureTook), testing::PrintToString(captureEvents).c_str(),
            static_cast<long long>(millisecondsBetween(loadedAt, asked)),
            static_cast<long long>(millisecondsBetween(asked, inserter->lastSteps().keystrokePosted)),
            static_cast<long long>(millisecondsBetween(asked, inserter->lastSteps().textFetched)),
            static_cast<long long>(millisecondsBetween(asked, inserter->lastSteps().clipboardRestored)),
            testing::PrintToString(diagnostics->events).c_str());
        std::fflush(stdout);
    }
    // The user's copy is theirs again, byte for byte, once the last paste's text is no longer
    // on offer.
    EXPECT_TRUE(test::runUntil(
        [&] { return !inserter->activeTransactionIdentifier(); }, TransientPasteInserter::landingBound + 2s));
    test::ChildProgram dump(
        qEnvironmentVariable("PASTE_TARGET_WINDOW"), { QStringLiteral("--dump-clipboard") });
    ASSERT_TRUE(dump.waitForLine(QStringLiteral("END"), 5s));
    const QMap<QString, QByteArray> restored = test::printedFormats(dump.lines);
    for (const QString& type : userClipboard.keys())
        EXPECT_EQ(restored.value(type).toHex(), userClipboard.value(type).toHex()) << type.toStdString();
}

// Between a field's turn into a password field and the moment its application's tree shows it
// (or no longer shows the plain field), no accessibility client can know of the turn: a last
// look in that moment finds the plain field. How long that moment lasts, measured for a GTK 3
// entry and a page's input in Chromium, the field asked afresh over the bus every millisecond
// from the turn on, on a clock the application shares with this process.
TEST_F(PasswordFlipSweepTest, HowLongTheTreeTrailsAFieldTurningIntoAPasswordField)
{
    AtspiAccessibilityDesktop bus;
    ASSERT_TRUE(test::runUntil([&] { return bus.isTrusted(); }, 10s)) << "no accessibility bus";
    constexpr int turns = 10;
    const auto shownAfter = [&](qint64 pid, const std::function<bool()>& turn,
                                const std::function<std::optional<qint64>()>& turnedAt,
                                const std::function<qint64()> now) -> std::optional<qint64> {
        // The field was just seen focused; on two busy cores a single look-up within the
        // capture's bound now and then comes back empty.
        std::optional<AccessibleElement> field;
        for (const Clock::time_point since = Clock::now(); !field && Clock::now() - since < 5s;)
            field = bus.focusedElement(static_cast<qint32>(pid), FocusedTextTargetChecks::lookUpBound);
        EXPECT_TRUE(field) << "no focused field";
        if (!field)
            return std::nullopt;
        if (!turn())
            return std::nullopt;
        std::optional<qint64> seen;
        for (const Clock::time_point since = Clock::now(); !seen && Clock::now() - since < 5s;) {
            const std::optional<AccessibleElementAttributes> attributes = bus.currentAttributes(*field, 50ms);
            if (!attributes || attributes->subrole)
                seen = now();
            else
                std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(seen) << "the turn never reached the bus";
        std::optional<qint64> turned;
        test::runUntil([&] { return (turned = turnedAt()).has_value(); }, 10s);
        EXPECT_TRUE(turned) << "the application did not say when it turned";
        return seen && turned ? std::optional(*seen - *turned) : std::nullopt;
    };
    const auto report = [](const char* toolkit, QList<qint64> lags) {
        ASSERT_FALSE(lags.isEmpty());
        std::sort(lags.begin(), lags.end());
        std::printf("%s: the tree showed the turn into a password field %.1f ms (min), %.1f ms (median), "
                    "%.1f ms (max) after the application made it (%lld turns)\n",
            toolkit, lags.first() / 1000.0, lags[lags.size() / 2] / 1000.0, lags.last() / 1000.0,
            static_cast<long long>(lags.size()));
        std::fflush(stdout);
    };

    // The GTK entry reports its turn on the monotonic clock, in nanoseconds.
    const QString log = scratch->filePath(QStringLiteral("trail-entry.log"));
    const std::unique_ptr<TargetApplication> entry = startHidingEntry(QStringLiteral("Trail entry"), log);
    if (!entry)
        return;
    const auto monotonicMicroseconds = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    };
    QList<qint64> gtk;
    for (int i = 0; i < turns; ++i) {
        ::kill(static_cast<pid_t>(entry->windowProcess()), SIGUSR2);
        ASSERT_TRUE(entry->waitForField([](const FocusedField& f) { return !f.secure; }, 10s));
        const qsizetype from = linesOf(log).size();
        const std::optional<qint64> lag = shownAfter(
            entry->windowProcess(),
            [&] { return ::kill(static_cast<pid_t>(entry->windowProcess()), SIGUSR1) == 0; },
            [&]() -> std::optional<qint64> {
                const std::optional<qint64> at = hiddenAt(linesOf(log).mid(from));
                return at ? std::optional(*at / 1000) : std::nullopt;
            },
            monotonicMicroseconds);
        if (lag)
            gtk.append(*lag);
    }
    report("GTK 3 entry", gtk);

    // The page reports its turn on the wall clock, in milliseconds.
    if (!startChromium())
        return;
    ASSERT_TRUE(browser->activate());
    test::LoopbackPageServer& server = *pageServer;
    // Back on the flipping page, whichever page an earlier case left the browser on.
    const qsizetype backFrom = server.lines().size();
    ASSERT_TRUE(server.send("go /flip.html"));
    ASSERT_TRUE(server.said(backFrom, "READY", 60s)) << "the flipping page did not come back";
    QList<qint64> chromium;
    for (int i = 0; i < turns; ++i) {
        ASSERT_TRUE(server.tell("show", "SHOWN", 30s)) << server.describe();
        ASSERT_TRUE(browser->waitForField(
            [](const FocusedField& f) { return f.name == u"flipping field" && !f.secure; }, 10s));
        const qsizetype from = server.lines().size();
        const std::optional<qint64> lag = shownAfter(
            browser->windowProcess(), [&] { return server.send("hide"); },
            [&]() -> std::optional<qint64> {
                for (const auto& line : server.lines().mid(from)) {
                    if (line.text.startsWith("HIDDEN AT "))
                        return line.text.mid(10).toLongLong() * 1000;
                }
                return std::nullopt;
            },
            [] { return QDateTime::currentMSecsSinceEpoch() * 1000; });
        if (lag)
            chromium.append(*lag);
    }
    report("Chromium page input", chromium);
}

} // namespace
} // namespace vantro
