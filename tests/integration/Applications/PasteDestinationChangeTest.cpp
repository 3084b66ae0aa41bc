// What the paste keys would meet changes hands after the stop press: another window of the
// same application comes forward, another application does, or another program copies. The
// keys go only where the check looked: never into the other window or application, never with
// someone else's copy on the clipboard; the text lands where it was meant to or waits in the
// result window, and the clipboard ends as its owner left it (the user's, or the newer copy).
#include "DictationSteps.h"
#include "PasteGuardTest.h"
#include "support/EventLoop.h"

#include <cmath>
#include <cstdio>

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

bool editorField(const FocusedField& field)
{
    return field.role == u"text";
}

// The text the application shows in its active window's focused field, once that window is
// `window`'s again.
int occurrencesInField(TargetApplication& window, const QString& text)
{
    EXPECT_TRUE(window.activate());
    std::optional<FocusedField> field;
    EXPECT_TRUE(window.waitForField(editorField, 10s, &field)) << "no editor field in the window";
    return field ? static_cast<int>(field->text.count(text)) : 0;
}

class PasteDestinationChangeTest : public PasteGuardTest {
protected:
    // The stop press held `hold`, and `change` made `at` into it; returns once its keys are up.
    static void holdWhileChanging(std::chrono::milliseconds hold, std::chrono::milliseconds at,
        const std::function<void()>& change, double* up)
    {
        dictationKeysDown();
        const double down = steadyNow();
        runFor(at);
        change();
        runFor(std::chrono::milliseconds(std::max<qint64>(0, hold.count() - qint64(steadyNow() - down))));
        dictationKeysUp();
        *up = steadyNow();
    }
};

// Two windows of one gedit, the dictation for the first; the second comes forward 120 ms after
// a quick stop press. With the service answering at once the keys may still beat the switch
// (then the text is in the first window); with its answer 600 ms late the switch always comes
// first. Either way the second window never gets the text.
TEST_F(PasteDestinationChangeTest, AnotherGeditWindowComesForward)
{
    const std::pair<TargetApplication*, TargetApplication*> windows = geditWindows();
    TargetApplication* const first = windows.first;
    TargetApplication* const second = windows.second;
    if (!first)
        return;
    const qint64 gedit = first->windowProcess();
    const struct {
        const char* name;
        int answerDelay; // ms the service holds its answer back
    } answers[] = { { "the service answering at once", 0 }, { "the service answering 600 ms late", 600 } };
    for (const auto& answer : answers) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(std::string(answer.name) + ", try " + std::to_string(attempt));
            ASSERT_TRUE(first->activate());
            ASSERT_TRUE(first->waitForField(editorField, 10s)) << "the first window's editor has no focus";
            const QString transcript = QStringLiteral("gedit other window %1 try %2").arg(answer.answerDelay).arg(attempt);
            double up = 0;
            double switched = 0;
            ASSERT_TRUE(dictate(
                transcript,
                [&] {
                    holdDictationKeys(100ms);
                    up = steadyNow();
                    runFor(120ms);
                    DesktopApplicationHarness::run(
                        QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QString::fromLatin1(second->window()) });
                    switched = steadyNow();
                },
                { { QStringLiteral("finalDelayMs"), answer.answerDelay } }));
            const PasteEnd end = awaitPasteEnd(transcript, [&] { return occurrencesShown(gedit, transcript) > 0; });
            const int inSecond = occurrencesInField(*second, transcript);
            const int inFirst = occurrencesInField(*first, transcript);
            std::printf("gedit, the other window forward %lld ms after a quick stop press, %s: %s%s; Vantro: %s\n",
                static_cast<long long>(std::lround(switched - up)), answer.name,
                inSecond > 0         ? "TYPED INTO THE OTHER WINDOW"
                    : inFirst > 0    ? ("landed in the first window " + after(end.ended, up) + " ms").c_str()
                    : end.inResultWindow ? "in the result window"
                                         : "nowhere",
                end.reportOffered ? ", a problem report offered" : "", qPrintable(end.events.join(u' ')));
            std::fflush(stdout);
            EXPECT_EQ(inSecond, 0) << "the text was typed into the window that came forward";
            EXPECT_LE(inFirst, 1) << "the text landed more than once";
            EXPECT_NE(inFirst == 1, end.inResultWindow)
                << (end.inResultWindow ? "the text landed and waits in the result window too"
                                       : "the text is neither in the first window nor in the result window");
            if (answer.answerDelay > 0)
                EXPECT_TRUE(end.inResultWindow) << "the other window was in front before the text came";
            EXPECT_TRUE(end.clipboardBack) << clipboardDifference(end, userClipboard, heldClipboardTypes);
            if (HasFatalFailure())
                return;
        }
    }
}

// A dictation into Chromium's page; mousepad comes forward 0.3 s into a stop press held 0.6 s.
// Nothing is typed anywhere: the text waits in the result window.
TEST_F(PasteDestinationChangeTest, AnotherApplicationComesForwardDuringTheHeldStopPress)
{
    GuardedForm* form = chromiumForm();
    TargetApplication* other = mousepad();
    if (!form || !other)
        return;
    const QString userText = QString::fromUtf8(userClipboard.value(QStringLiteral("text/plain")));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(form->reset());
        const QString transcript = QStringLiteral("Chromium then mousepad try %1").arg(attempt);
        double up = 0;
        double switched = 0;
        ASSERT_TRUE(dictate(transcript, [&] {
            holdWhileChanging(600ms, 300ms,
                [&] {
                    DesktopApplicationHarness::activate(other->window());
                    switched = steadyNow();
                },
                &up);
        }));
        const PasteEnd end = awaitPasteEnd(transcript, [&] {
            return form->log().everHeld(transcript) || showsText(other->windowProcess(), transcript);
        });
        std::optional<FocusedField> otherField;
        EXPECT_TRUE(other->activate());
        EXPECT_TRUE(other->waitForField(editorField, 10s, &otherField));
        const GuardedForm::Log log = form->log();
        std::printf("Chromium, mousepad forward %lld ms before the held stop press came up: %s%s; Vantro: %s\n",
            static_cast<long long>(std::lround(up - switched)),
            otherField && otherField->text.contains(transcript) ? "TYPED INTO MOUSEPAD"
                : !log.guardedNow().isEmpty()         ? "TYPED INTO THE PAGE"
                : end.inResultWindow                  ? "in the result window"
                                                      : "nowhere",
            end.reportOffered ? ", a problem report offered" : "", qPrintable(end.events.join(u' ')));
        std::fflush(stdout);
        ASSERT_TRUE(otherField);
        EXPECT_EQ(otherField->text.count(transcript), 0) << "typed into the application that came forward";
        EXPECT_FALSE(otherField->text.contains(userText)) << "the user's clipboard was pasted into the application that "
                                                             "came forward";
        EXPECT_EQ(log.guardedNow().toStdString(), "") << "typed into the page though it was no longer in front";
        EXPECT_FALSE(log.secretTypedInto());
        EXPECT_FALSE(log.everHeld(userText));
        EXPECT_TRUE(end.inResultWindow) << "the text does not wait in the result window";
        EXPECT_TRUE(end.clipboardBack) << clipboardDifference(end, userClipboard, heldClipboardTypes);
        if (HasFatalFailure())
            return;
    }
}

// Another program takes the clipboard with a copy of its own 0.3 s into a stop press held 0.6 s
// (its copy made before the keys come up). Its copy is never typed into the page; the text
// lands or waits in the result window; afterwards the clipboard holds that program's copy, byte
// for byte: neither the user's older copy nor the dictation.
TEST_F(PasteDestinationChangeTest, AnotherProgramCopiesDuringTheHeldStopPress)
{
    GuardedForm* form = chromiumForm();
    if (!form)
        return;
    const QString owner = qEnvironmentVariable("CLIPBOARD_OWNER");
    ASSERT_FALSE(owner.isEmpty()) << "CLIPBOARD_OWNER is not set";
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // The user's own copy before each dictation.
        holdUserClipboard();
        ASSERT_TRUE(form->reset());
        const QString transcript = QStringLiteral("Chromium copy during the hold try %1").arg(attempt);
        const QByteArray copied = QStringLiteral("copied by another program, try %1 ✓").arg(attempt).toUtf8();
        const QMap<QString, QByteArray> theirs { { QStringLiteral("text/plain"), copied } };
        std::unique_ptr<ChildProgram> copier;
        double up = 0;
        double copiedAt = 0;
        ASSERT_TRUE(dictate(transcript, [&] {
            holdWhileChanging(600ms, 300ms,
                [&] {
                    const QString hex = QString::fromLatin1(copied.toHex());
                    copier = std::make_unique<ChildProgram>(owner,
                        QStringList { QStringLiteral("--target"), QStringLiteral("UTF8_STRING"), QStringLiteral("UTF8_STRING"),
                            QStringLiteral("8"), hex, QStringLiteral("--target"), QStringLiteral("text/plain;charset=utf-8"),
                            QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("8"), hex });
                    EXPECT_TRUE(copier->waitForLine(QStringLiteral("READY"), 5s)) << "the other program could not copy";
                    copiedAt = steadyNow();
                },
                &up);
        }));
        const PasteEnd end = awaitPasteEnd(
            transcript, [&] { return !form->log().guardedNow().isEmpty() || form->log().secretTypedInto(); }, theirs,
            { QStringLiteral("text/plain") });
        const GuardedForm::Log log = form->log();
        const QString theirText = QString::fromUtf8(copied);
        std::printf("Chromium, another program copied %lld ms before the held stop press came up: %s%s; the clipboard "
                    "then \"%s\"; Vantro: %s\n",
            static_cast<long long>(std::lround(up - copiedAt)),
            log.everHeld(theirText)              ? "ITS COPY TYPED INTO THE PAGE"
                : log.guardedNow() == transcript ? ("landed " + after(log.firstHeld(transcript), up) + " ms").c_str()
                : end.inResultWindow             ? "in the result window"
                                                 : qPrintable(QStringLiteral("the page holds \"%1\"").arg(log.guardedNow())),
            end.reportOffered ? ", a problem report offered" : "",
            end.clipboard.value(QStringLiteral("text/plain")).constData(), qPrintable(end.events.join(u' ')));
        std::fflush(stdout);
        EXPECT_FALSE(log.everHeld(theirText)) << "the other program's copy was typed into the page";
        EXPECT_FALSE(log.secretTypedInto());
        const bool landed = log.guardedNow() == transcript;
        EXPECT_TRUE(landed || log.guardedNow().isEmpty()) << "the page holds \"" << log.guardedNow().toStdString() << '"';
        EXPECT_NE(landed, end.inResultWindow)
            << (end.inResultWindow ? "the text landed and waits in the result window too"
                                   : "the text is neither in the page nor in the result window");
        EXPECT_TRUE(end.clipboardBack) << "the other program's copy is not what the clipboard holds: "
                                       << clipboardDifference(end, theirs, { QStringLiteral("text/plain") });
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace vantro::test
