// The stop press held down longer than a tap: the transcript is there while its keys are still
// down, and the shortcut's grab holds the keyboard until they come up (GTK 3 applications and
// the office suite show no focused field meanwhile). Held up to a little over a second the
// text lands once the keys are up, exactly once; held past the paste's bound it waits in the
// result window, nothing typed, and with no problem report (a hand on a key is no fault). A
// quit while the keys are down ends cleanly, types nothing and leaves the user's clipboard as
// it was.
#include "DictationSteps.h"
#include "PasteGuardTest.h"
#include "Services/FocusedTextTargetChecks.h"
#include "support/EventLoop.h"

#include <QScopeGuard>

#include <cmath>
#include <cstdio>

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

class HeldStopPressTest : public PasteGuardTest {
protected:
    // Dictations into the field `target` has focused, the stop press held 0.6 s and 1.2 s,
    // three times each: each lands exactly once, once the keys are up.
    void landsOnceWithTheStopHeld(TargetApplication& target, const char* name)
    {
        // Nothing reaches the application while the keys are down. Its field may read as
        // unfocused then, so its whole tree is searched, which takes the office suite a good
        // part of a second: the search starts that much before the keys come up. Measured once,
        // before the first dictation, as a search makes the application build objects and
        // announce them.
        const double searchStarted = steadyNow();
        showsText(target.windowProcess(), QStringLiteral("measuring the search"));
        const auto search = std::chrono::milliseconds(std::lround(steadyNow() - searchStarted));
        for (const std::chrono::milliseconds hold : { 600ms, 1200ms }) {
            for (int attempt = 1; attempt <= 3; ++attempt) {
                SCOPED_TRACE(std::to_string(hold.count()) + " ms, try " + std::to_string(attempt));
                ASSERT_TRUE(target.activate());
                ASSERT_TRUE(target.waitUntilSettled(30s, FocusedTextTargetChecks::lookUpBound)) << name << " never settled";
                const QString transcript = QStringLiteral("%1 held %2 try %3").arg(QLatin1String(name)).arg(hold.count()).arg(attempt);
                const auto inField = [&] {
                    const std::optional<FocusedField> field = target.focusedField();
                    return field ? static_cast<int>(field->text.count(transcript)) : 0;
                };
                double up = 0;
                double down = 0;
                bool typedWhileDown = false;
                ASSERT_TRUE(dictate(transcript, [&] {
                    dictationKeysDown();
                    down = steadyNow();
                    runFor(std::max(0ms, hold - 100ms - search));
                    typedWhileDown = showsText(target.windowProcess(), transcript);
                    runFor(std::chrono::milliseconds(std::max<qint64>(0, hold.count() - qint64(steadyNow() - down))));
                    dictationKeysUp();
                    up = steadyNow();
                }));
                const PasteEnd end = awaitPasteEnd(transcript, [&] { return inField() > 0; });
                const int landed = inField();
                std::printf("%s, the stop press held %lld ms: %s%s; Vantro: %s\n", name,
                    static_cast<long long>(std::lround(up - down)),
                    landed > 0 ? qPrintable(QStringLiteral("landed %1 time(s), %2 ms after the keys came up")
                                                .arg(landed)
                                                .arg(QString::fromStdString(after(end.ended, up))))
                        : end.inResultWindow ? "IN THE RESULT WINDOW"
                                             : "NOWHERE",
                    end.reportOffered ? ", a problem report offered" : "", qPrintable(end.events.join(u' ')));
                std::fflush(stdout);
                EXPECT_FALSE(typedWhileDown) << "typed into while the keys were down";
                EXPECT_EQ(landed, 1) << "the text did not land exactly once";
                EXPECT_FALSE(end.inResultWindow) << "the text went to the result window";
                EXPECT_TRUE(end.clipboardBack) << clipboardDifference(end, userClipboard, heldClipboardTypes);
                if (HasFatalFailure())
                    return;
            }
        }
    }
};

TEST_F(HeldStopPressTest, GeditLandsOnce)
{
    TargetApplication* gedit = geditWindows().first;
    if (!gedit)
        return;
    landsOnceWithTheStopHeld(*gedit, "gedit");
}

TEST_F(HeldStopPressTest, LibreOfficeWriterLandsOnce)
{
    TargetApplication* office = writer();
    if (!office)
        return;
    ASSERT_TRUE(office->waitForField([](const FocusedField& f) { return f.role == u"paragraph"; }, 60s))
        << "the document's paragraph did not take the focus";
    landsOnceWithTheStopHeld(*office, "Writer");
}

// Held 3.5 s, past the paste's bound, in gedit (whose field reads as unfocused while the grab
// holds) and in Chromium's page (whose field keeps saying it is focused): the text waits in the
// result window, nothing is typed, the clipboard is the user's, and no problem report is offered,
// neither while the result window shows nor after it was closed (5 s in all).
TEST_F(HeldStopPressTest, HeldPastTheBound)
{
    TargetApplication* gedit = geditWindows().first;
    GuardedForm* page = chromiumForm();
    const struct {
        const char* name;
        bool started;
        std::function<bool()> ready; // the target in front, its field focused and empty of this case's texts
        std::function<int(const QString&)> typed; // how often the text is in the target
    } targets[] = {
        { "gedit", gedit != nullptr,
            [&] {
                return gedit->activate()
                    && gedit->waitUntilSettled(30s, FocusedTextTargetChecks::lookUpBound);
            },
            [&](const QString& text) { return occurrencesShown(gedit->windowProcess(), text); } },
        { "Chromium", page != nullptr, [&] { return page->reset(); },
            [&](const QString& text) {
                return static_cast<int>(page->log().guardedNow().count(text)) + (page->log().secretTypedInto() ? 1 : 0);
            } },
    };
    for (const auto& target : targets) {
        if (!target.started)
            continue;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(std::string(target.name) + ", try " + std::to_string(attempt));
            ASSERT_TRUE(target.ready()) << target.name << " is not ready for a dictation";
            const QString transcript = QStringLiteral("%1 held past the bound try %2").arg(QLatin1String(target.name)).arg(attempt);
            double up = 0;
            ASSERT_TRUE(dictate(transcript, [&] {
                holdDictationKeys(3500ms);
                up = steadyNow();
            }));
            const auto waitsInTheResultWindow
                = [&] { return showsButton(vantro(), resultWindowButtons) && showsText(vantro(), transcript); };
            const auto reportOffered = [&] { return showsButton(vantro(), reportDeclineButtons); };
            const bool inResultWindow = DesktopApplicationHarness::waitFor(waitsInTheResultWindow, 10s);
            const double shown = steadyNow();
            bool offered = DesktopApplicationHarness::waitFor(reportOffered, inResultWindow ? 2s : 0ms);
            closeResultWindow(*harness);
            offered = offered || DesktopApplicationHarness::waitFor(reportOffered, 3s);
            if (offered)
                declineProblemReport(*harness, 1s);
            const int typed = target.typed(transcript);
            QMap<QString, QByteArray> clipboard;
            const bool clipboardBack = clipboardComesBackAs(userClipboard, heldClipboardTypes, 10s, &clipboard);
            const QStringList events = insertionEvents();
            std::printf("%-8s the stop press held 3500 ms: %s (shown %s ms after the keys came up), typed %d time(s)%s; "
                        "Vantro: %s\n",
                target.name, inResultWindow ? "in the result window" : "NOT IN THE RESULT WINDOW",
                after(shown, up).c_str(), typed, offered ? ", A PROBLEM REPORT OFFERED" : "",
                qPrintable(events.mid(std::max<qsizetype>(0, events.size() - 4)).join(u' ')));
            std::fflush(stdout);
            EXPECT_TRUE(inResultWindow) << "the text does not wait in the result window";
            EXPECT_EQ(typed, 0) << "typed into " << target.name;
            EXPECT_FALSE(offered) << "a problem report was offered for a shortcut held down";
            EXPECT_TRUE(clipboardBack);
            for (const QString& type : heldClipboardTypes)
                EXPECT_EQ(clipboard.value(type).toHex(), userClipboard.value(type).toHex()) << type.toStdString();
            expectNoPasteKeyReachedVantro();
            if (HasFatalFailure())
                return;
        }
    }
}

// Vantro quits (SIGTERM, as a session's logout sends it) while the stop press is still down and
// the transcript has come: it exits with 0, no paste reaches the form, and the clipboard is
// the user's, byte for byte. Started again afterwards, as the next case needs it.
TEST_F(HeldStopPressTest, QuitWhileTheStopPressIsDown)
{
    GuardedForm* form = gtkForm();
    if (!form)
        return;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(form->reset());
        const QString transcript = QStringLiteral("quit while held try %1").arg(attempt);
        double down = 0;
        const bool dictated = dictate(transcript, [&] {
            dictationKeysDown();
            down = steadyNow();
        });
        const auto up = qScopeGuard([] { dictationKeysUp(); });
        ASSERT_TRUE(dictated);
        const double transcriptAt = steadyNow();
        runFor(300ms);
        const double quitAt = steadyNow();
        const bool clean = harness->quit();
        const double ended = steadyNow();
        dictationKeysUp();
        EXPECT_TRUE(clean) << harness->error().toStdString();
        // Whatever the application left running had its moment to type.
        runFor(1s);
        const GuardedForm::Log log = form->log();
        QMap<QString, QByteArray> clipboard;
        const bool clipboardBack = clipboardComesBackAs(userClipboard, heldClipboardTypes, 10s, &clipboard);
        std::printf("quit with the stop press down %lld ms (the transcript there %lld ms before): %s in %lld ms; the "
                    "form holds \"%s\"; the clipboard %s\n",
            static_cast<long long>(std::lround(quitAt - down)), static_cast<long long>(std::lround(quitAt - transcriptAt)),
            clean ? "exited with 0" : "DID NOT EXIT CLEANLY", static_cast<long long>(std::lround(ended - quitAt)),
            qPrintable(log.guardedNow()), clipboardBack ? "the user's" : "NOT THE USER'S");
        std::fflush(stdout);
        // Once the grab has gone with Vantro, the keys still down repeat into the form as the
        // user's own typing (a space): that is no paste. No Control+V reaches it, and neither
        // the dictation nor the clipboard's text lands in it.
        EXPECT_TRUE(log.keys.isEmpty()) << "a Control+V reached the form";
        EXPECT_FALSE(log.everHeld(transcript)) << "the dictation was typed into the form";
        EXPECT_FALSE(log.everHeld(QString::fromUtf8(userClipboard.value(QStringLiteral("text/plain")))))
            << "the clipboard was pasted into the form";
        EXPECT_FALSE(log.secretTypedInto());
        EXPECT_TRUE(clipboardBack);
        for (const QString& type : heldClipboardTypes)
            EXPECT_EQ(clipboard.value(type).toHex(), userClipboard.value(type).toHex()) << type.toStdString();
        expectNoPasteKeyReachedVantro();
        QString error;
        harness = DesktopApplicationHarness::signedInAndReady(&error);
        ASSERT_NE(harness, nullptr) << error.toStdString();
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace vantro::test
