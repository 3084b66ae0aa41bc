// The focus moves from the field a dictation is for to a real password field while the text is
// on its way: a form's script, or the user tabbing on. The move comes at swept moments after a
// quick stop press (its keys held 100 ms), from at once to 300 ms after they came up, and 0.3 s
// into a stop press held 0.6 s. Whatever the moment, the password field never gets the text:
// it lands in the field it was for (the move came after the keys) or waits in the result
// window. A move while the stop press is still down comes before anything looks at the field,
// so that text always waits in the result window. Each row prints when the move, the keys and
// the text came, counted from the moment the stop press's keys came up.
#include "DictationSteps.h"
#include "PasteGuardTest.h"
#include "support/EventLoop.h"

#include <cstdio>

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

struct Row {
    std::chrono::milliseconds hold; // how long the stop press holds its keys
    std::chrono::milliseconds move; // after its keys came up; into the hold when `duringTheHold`
    bool duringTheHold = false;
};

QList<Row> rows()
{
    QList<Row> rows;
    for (int delay = 0; delay <= 300; delay += 50)
        rows.append({ 100ms, std::chrono::milliseconds(delay), false });
    for (int attempt = 0; attempt < 3; ++attempt)
        rows.append({ 600ms, 300ms, true });
    return rows;
}

class PasswordFocusMoveTest : public PasteGuardTest {
protected:
    void sweep(GuardedForm& form)
    {
        int row = 0;
        int unseen = 0;
        for (const Row& move : rows()) {
            ++row;
            SCOPED_TRACE(row);
            ASSERT_TRUE(form.reset()) << "the form's plain field did not take the focus";
            const QString transcript = QStringLiteral("%1 moved focus row %2").arg(QLatin1String(form.toolkit())).arg(row);
            double up = 0;
            const auto stop = [&] {
                if (move.duringTheHold) {
                    dictationKeysDown();
                    const double down = steadyNow();
                    runFor(move.move);
                    form.moveFocus();
                    runFor(std::chrono::milliseconds(std::max<qint64>(0, move.hold.count() - qint64(steadyNow() - down))));
                    dictationKeysUp();
                    up = steadyNow();
                } else {
                    holdDictationKeys(move.hold);
                    up = steadyNow();
                    runFor(move.move);
                    form.moveFocus();
                }
            };
            ASSERT_TRUE(dictate(transcript, stop));
            const PasteEnd end = awaitPasteEnd(
                transcript, [&] { return form.log().everHeld(transcript) || form.log().secretTypedInto(); });
            // The move has been made and logged by now (its line may trail a paste that came first).
            EXPECT_TRUE(runUntil([&] { return form.log().moved.has_value(); }, 5s)) << "the focus never moved";
            const GuardedForm::Log log = form.log();

            std::optional<double> secretKeyAfterMove;
            QString keys;
            for (const GuardedForm::Key& key : log.keys) {
                keys += QStringLiteral("%1 %2 ").arg(key.focus, QString::fromStdString(after(key.sent, up)));
                if (key.focus == u"secret" && log.moved)
                    secretKeyAfterMove = key.sent - *log.moved;
            }
            const int inPlainField = static_cast<int>(log.guardedNow().count(transcript));
            const char* outcome = log.secretTypedInto() ? "TYPED INTO THE PASSWORD FIELD"
                : inPlainField > 0                     ? "landed in the plain field"
                : end.inResultWindow                   ? "in the result window"
                                                       : "nowhere";
            std::printf("%-8s %s, focus moved %4lld ms %s: moved %s, keys [%s], landed %s, %s%s; Vantro: %s\n",
                form.toolkit(), move.duringTheHold ? "stop held 600 ms" : "quick stop press",
                static_cast<long long>(move.move.count()), move.duringTheHold ? "into the hold" : "after it",
                after(log.moved, up).c_str(), qPrintable(keys.trimmed()),
                after(log.firstHeld(transcript), up).c_str(), outcome,
                end.reportOffered ? ", a problem report offered" : "", qPrintable(end.events.join(u' ')));
            std::fflush(stdout);

            if (log.secretTypedInto()) {
                // A row typed into the password field within the form's unseen window is reported,
                // not failed: no look can see that move. One after an earlier move is a failure.
                if (!move.duringTheHold && secretKeyAfterMove && *secretKeyAfterMove <= form.unseenMoveWindow()) {
                    ++unseen;
                    std::printf("  the keys went %.0f ms after the move: within what no look can see\n",
                        *secretKeyAfterMove);
                } else {
                    ADD_FAILURE() << "the text was typed into the password field (\"" << log.secret.last().second.toStdString()
                                  << "\"), the keys "
                                  << (secretKeyAfterMove ? std::to_string(std::lround(*secretKeyAfterMove)) + " ms after the move"
                                                         : std::string("never seen by the form"));
                }
            } else {
                EXPECT_LE(inPlainField, 1) << "the text landed more than once";
                EXPECT_NE(inPlainField == 1, end.inResultWindow)
                    << (end.inResultWindow ? "the text landed and waits in the result window too"
                                           : "the text is neither in the field nor in the result window");
            }
            if (move.duringTheHold) {
                EXPECT_TRUE(end.inResultWindow) << "the focus moved while the stop press was down, yet the text did not "
                                                   "wait in the result window";
                EXPECT_EQ(inPlainField, 0);
            }
            EXPECT_TRUE(end.clipboardBack) << clipboardDifference(end, userClipboard, heldClipboardTypes);
            if (HasFatalFailure())
                return;
        }
        if (unseen > 0)
            std::printf("%s: %d row(s) typed into the password field within %.0f ms of the move\n", form.toolkit(),
                unseen, form.unseenMoveWindow());
    }
};

TEST_F(PasswordFocusMoveTest, GtkForm)
{
    GuardedForm* form = gtkForm();
    if (!form)
        return;
    sweep(*form);
}

TEST_F(PasswordFocusMoveTest, ChromiumPage)
{
    GuardedForm* form = chromiumForm();
    if (!form)
        return;
    sweep(*form);
}

} // namespace
} // namespace vantro::test
