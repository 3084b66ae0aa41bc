/*
 * Dictates into real applications and works out how each paste ended. SetUpTestSuite() prepares
 * the suite once; each target accessor then starts its application through firstStart() when its
 * static pointer is still null, and later cases get the same one. A case calls dictate() first and
 * awaitPasteEnd() after it, because the first stores the log position and the key recorder that
 * the second reads. TearDown() keeps evidence of a failed case and clears leftover windows, while
 * releaseTargets() ends everything shared and resets the start states.
 */
#include "PasteGuardTest.h"

#include "DictationSteps.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace vantro::test {

using namespace std::chrono_literals;

// The sign comes from the comparison and the number from rounding: 1250.4 against 1000 gives
// "+250", 900 against 1000 gives "-100" with the number's own minus, and 999.8 against 1000 rounds
// to a bare "0".
std::string after(std::optional<double> moment, double from)
{
    if (!moment)
        return "-";
    return (*moment >= from ? "+" : "") + std::to_string(std::lround(*moment - from));
}

void PasteGuardTest::SetUpTestSuite()
{
    // GoogleTest calls this for each fixture that inherits it, so the flag is what limits the
    // preparation to one run. It is set before startSuite(), so the next fixture does not repeat a
    // start that went wrong.
    if (prepared)
        return;
    prepared = true;
    startSuite(QStringLiteral("paste-guard-XXXXXX"));
}

// The order matters. The targets go before the harness, and scratch goes last because the
// documents, the form's log and the browser and office profiles lie in it.
void PasteGuardTest::releaseTargets()
{
    gtk = nullptr;
    // The browser goes before the server whose page it shows.
    chromium = nullptr;
    pageServer = nullptr;
    // The second window goes before the first, whose process serves both.
    geditSecond = nullptr;
    geditFirst = nullptr;
    mousepadWindow = nullptr;
    writerWindow = nullptr;
    harness = nullptr; // the harness's own release quits it
    delete scratch;
    scratch = nullptr;
    // A repeated run (--gtest_repeat) starts afresh.
    gtkStart = chromiumStart = geditStart = mousepadStart = writerStart = {};
    missing.clear();
    startError.clear();
    // Lets SetUpTestSuite() prepare everything again in a further round.
    prepared = false;
}

namespace {

// The shared targets end with the test program, after the last fixture that used them.
class SharedTargetsRelease final : public ::testing::Environment {
public:
    void TearDown() override { PasteGuardTest::releaseTargets(); }
};

// Only the registration matters, not the pointer: it happens during static initialisation, before
// the tests run, and GoogleTest owns the object from then on.
[[maybe_unused]] ::testing::Environment* const sharedTargetsRelease
    = ::testing::AddGlobalTestEnvironment(new SharedTargetsRelease);

} // namespace

void PasteGuardTest::SetUp()
{
    // Nothing below runs for a case that cannot run; harness stays as it was, possibly null.
    if (!DesktopApplicationHarness::caseCanRun(missing, startError))
        return;
    // A case that quits Vantro leaves it to be started again here.
    QString error;
    harness = DesktopApplicationHarness::signedInAndReady(&error);
    // A fatal failure here leaves SetUp() and keeps the case's body from running, but TearDown()
    // still follows, with harness null.
    ASSERT_NE(harness, nullptr) << error.toStdString();
    holdUserClipboard();
}

void PasteGuardTest::expectNoPasteKeyReachedVantro()
{
    // The recorder exists only between dictate() and the first check after it, so a second call
    // has nothing left to check.
    if (!m_toVantro)
        return;
    EXPECT_EQ(m_toVantro->presses(pasteKeysym), 0) << "a paste key reached Vantro itself";
    m_toVantro = nullptr;
}

// Returns true if the start was run by this call, even if it failed; the accessors ignore that and
// look at their pointer. They come here only while the pointer is null, so a target already
// running does not reach the branch for later cases.
bool PasteGuardTest::firstStart(TargetStart& state, const char* name, const std::function<void()>& start)
{
    if (state.tried) {
        if (state.failed)
            ADD_FAILURE() << name << " did not start for an earlier case";
        return false;
    }
    state.tried = true;
    // HasFailure() covers the whole case so far. Without this earlier reading, an expectation that
    // failed before the start would be blamed on the target.
    const bool failedBefore = ::testing::Test::HasFailure();
    start();
    state.failed = !failedBefore && ::testing::Test::HasFailure();
    return true;
}

void PasteGuardTest::TearDown()
{
    // Null when SetUp() could not get Vantro ready, or when the case could not run before any
    // harness existed.
    if (!harness)
        return;
    // Reported before the cleanup below, while the windows the case left are still open.
    if (HasFailure()) {
        const QString name = QStringLiteral("paste-guard-")
            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        harness->reportFailure(name);
        // Vantro's whole log beside the screenshot: its HOME goes with the test.
        const QString kept = qEnvironmentVariable("VANTRO_E2E_SCREENSHOTS");
        if (!kept.isEmpty() && QDir().mkpath(kept)) {
            // QFile::copy() does not overwrite, so a log kept from an earlier run has to go first.
            QFile::remove(QDir(kept).filePath(name + QStringLiteral(".log")));
            QFile::copy(harness->home() + QStringLiteral("/.local/state/Vantro/Vantro.log"),
                QDir(kept).filePath(name + QStringLiteral(".log")));
        }
    }
    // A case may have quit Vantro on purpose; then it has no windows to close, and the next
    // SetUp() asks for a running one.
    if (harness->application().state() != QProcess::Running)
        return;
    // What a failed case left behind would stand in the way of the cases after it.
    dictationKeysUp();
    closeResultWindow(*harness);
    declineProblemReport(*harness, 0ms);
}

// Null after a failed start, so a case has to check the pointer before using it.
GuardedForm* PasteGuardTest::gtkForm()
{
    if (!gtk)
        firstStart(gtkStart, "the GTK form",
            [] { gtk = GuardedForm::startGtk(scratch->filePath(QStringLiteral("guarded-form.log"))); });
    return gtk.get();
}

GuardedForm* PasteGuardTest::chromiumForm()
{
    if (!chromium)
        firstStart(chromiumStart, "Chromium", [] {
            // The server has to exist before the browser, which is handed it, and stays in a
            // static member because later cases use the same page.
            pageServer = std::make_unique<LoopbackPageServer>();
            // An expectation rather than an assertion: the start goes on, and firstStart() sees
            // the failure afterwards.
            EXPECT_TRUE(pageServer->listening());
            chromium = GuardedForm::startChromium(*pageServer, scratch->filePath(QStringLiteral("chromium-profile")));
        });
    return chromium.get();
}

// Gives both windows or neither, so a null first pointer stands for the pair.
std::pair<TargetApplication*, TargetApplication*> PasteGuardTest::geditWindows()
{
    if (!geditFirst)
        firstStart(geditStart, "gedit", [] {
        const QString first = scratch->filePath(QStringLiteral("guard-first.txt"));
        const QString second = scratch->filePath(QStringLiteral("guard-second.txt"));
        // The files are empty, and their names are what the title patterns below look for to tell
        // the two windows apart.
        EXPECT_TRUE(writeFile(first, {}) && writeFile(second, {}));
        // The first start stays as the program; the second asks it, over the session bus, for
        // a window of its own.
        geditFirst = startInstalledApplication(
            { QStringLiteral("gedit"), { first }, {}, QStringLiteral("guard-first\\.txt") }, 60s);
        if (geditFirst)
            geditSecond = startInstalledApplication(
                { QStringLiteral("gedit"), { QStringLiteral("--new-window"), second }, {},
                    QStringLiteral("guard-second\\.txt") },
                60s);
        // Cases that switch between two windows of one process would test something else if gedit
        // ran twice.
        if (geditSecond)
            EXPECT_EQ(geditSecond->windowProcess(), geditFirst->windowProcess()) << "two gedit processes";
        // Dropping the first window keeps the pair whole: the check on geditFirst alone must not
        // hand out half of it.
        if (!geditSecond)
            geditFirst = nullptr;
        });
    if (!geditFirst)
        return {};
    // Done on each call, since the second window started last and earlier cases may have left
    // another window in front.
    EXPECT_TRUE(geditFirst->activate());
    return { geditFirst.get(), geditSecond.get() };
}

TargetApplication* PasteGuardTest::mousepad()
{
    if (!mousepadWindow)
        firstStart(mousepadStart, "mousepad", [] {
        // A name of its own keeps this window's title apart from those of the gedit windows.
        const QString note = scratch->filePath(QStringLiteral("guard-other.txt"));
        EXPECT_TRUE(writeFile(note, {}));
        mousepadWindow = startInstalledApplication(
            { QStringLiteral("mousepad"), { note }, {}, QStringLiteral("guard-other\\.txt") }, 60s);
        });
    return mousepadWindow.get();
}

TargetApplication* PasteGuardTest::writer()
{
    if (!writerWindow)
        firstStart(writerStart, "LibreOffice Writer", [] {
        const QString document = scratch->filePath(QStringLiteral("held-stop.fodt"));
        // A flat OpenDocument text with one empty paragraph, so that Writer opens with an empty
        // place for the dictated text.
        EXPECT_TRUE(writeFile(document,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
            "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
            "<office:body><office:text><text:p/></office:text></office:body></office:document>\n"));
        // A profile under scratch keeps the user's own office settings out of the test.
        const QString profile = officeProfileArgument(scratch->filePath(QStringLiteral("office-profile")));
        EXPECT_FALSE(profile.isEmpty());
        // The GTK 3 plugin is the one that gives the office suite its accessibility.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
        // The title must hold the document's name and then LibreOffice, so an office window
        // without this document is not taken for the target. The options suppress the recovery of
        // old documents and the splash screen.
        writerWindow = startInstalledApplication({ QStringLiteral("soffice"),
                                                     { profile, QStringLiteral("--writer"),
                                                         QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                                                         document },
                                                     environment, QStringLiteral("held-stop.*LibreOffice") },
            120s);
        });
    return writerWindow.get();
}

bool PasteGuardTest::dictate(const QString& transcript, const std::function<void()>& stop, QJsonObject faults)
{
    // A problem report left standing would take the focus from the target.
    declineProblemReport(*harness, 0ms);
    // The faults were passed by value, so the caller's object stays unchanged; a transcript
    // already in them is replaced.
    faults.insert(QStringLiteral("transcript"), transcript);
    harness->emulator().setFaults(faults);
    // Both counts must be read before the dictation. With 3 transcripts now, the wait below ends
    // at the fourth, and awaitPasteEnd() skips the insertion events already logged.
    const int transcriptsBefore = harness->transcripts().size();
    m_eventsBefore = insertionEvents().size();
    // Recording begins before the first key press and goes on until
    // expectNoPasteKeyReachedVantro() drops the recorder.
    m_toVantro = std::make_unique<DeliveredKeys>(harness->window().toUInt());
    EXPECT_TRUE(m_toVantro->isRecording()) << "the X server records no key events";
    // Qualified because this member function hides the free function of the same name.
    if (!test::dictate(*harness, phrase, {}, stop))
        return false;
    const bool sent = DesktopApplicationHarness::waitFor(
        [&] { return harness->transcripts().size() > transcriptsBefore; }, 20s);
    EXPECT_TRUE(sent) << "the service sent no transcript";
    return sent;
}

PasteGuardTest::PasteEnd PasteGuardTest::awaitPasteEnd(const QString& transcript,
    const std::function<bool()>& landed, const QMap<QString, QByteArray>& clipboard, const QStringList& types)
{
    PasteEnd end;
    // Vantro's dictation window may show the text while it is spoken: the result window is the
    // one with its buttons.
    const auto waitsInTheResultWindow
        = [&] { return showsButton(vantro(), resultWindowButtons) && showsText(vantro(), transcript); };
    // The outcome is not checked here: if neither happens within 15 s, the moment noted next is
    // when the wait gave up.
    DesktopApplicationHarness::waitFor([&] { return landed() || waitsInTheResultWindow(); }, 15s);
    // Taken before the pause, so the extra second does not count towards the paste.
    end.ended = steadyNow();
    // A reader of the clipboard now would be one more process fetching the text.
    DesktopApplicationHarness::waitFor([] { return false; }, 1s);
    end.clipboardBack = clipboardComesBackAs(clipboard, types, 10s, &end.clipboard);
    // A paste that fails ends with the result window, even after the text landed somewhere.
    end.inResultWindow = DesktopApplicationHarness::waitFor(waitsInTheResultWindow, landed() ? 1500ms : 0ms);
    // Once the text has landed, the result window got another 1.5 s to appear; otherwise one look
    // was enough after the long wait. Only with that window is a problem report given 3 s to
    // follow; without it, just one already open is declined.
    if (end.inResultWindow) {
        closeResultWindow(*harness);
        end.reportOffered = declineProblemReport(*harness, 3s);
    } else {
        end.reportOffered = declineProblemReport(*harness, 0ms);
    }
    // With 4 events counted before the dictation and 6 now, this keeps the last 2.
    end.events = insertionEvents().mid(m_eventsBefore);
    // Checked after all the waits, so that a late paste key counts too.
    expectNoPasteKeyReachedVantro();
    return end;
}

// Empty when nothing differs. Whole values are compared and only the message is cut to 80 bytes
// each; a type absent from a map counts as empty bytes.
std::string PasteGuardTest::clipboardDifference(
    const PasteEnd& end, const QMap<QString, QByteArray>& expected, const QStringList& types)
{
    std::string difference;
    for (const QString& type : types) {
        if (end.clipboard.value(type) != expected.value(type))
            difference += type.toStdString() + " is \"" + end.clipboard.value(type).left(80).toStdString()
                + "\", not \"" + expected.value(type).left(80).toStdString() + "\"; ";
    }
    return difference;
}

QStringList PasteGuardTest::insertionEvents() const
{
    QFile log(harness->home() + QStringLiteral("/.local/state/Vantro/Vantro.log"));
    QStringList events;
    // A log that cannot be opened counts as no events.
    if (!log.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.contains("text-insertion"))
            continue;
        // The event's name runs from behind the six characters of "event=" to the next space or
        // the line's end: "text-insertion event=done n=1" gives "done".
        const qsizetype at = line.indexOf("event=");
        if (at >= 0)
            events.append(QString::fromUtf8(line.mid(at + 6).split(' ').constFirst()));
    }
    return events;
}

} // namespace vantro::test
