// A target that takes its Control+V a second late: a page whose key handler is busy for a
// second on it, and a GTK 3 window whose main loop stalls for a second on it. The field gets
// the dictation, never the user's older clipboard, and the user's clipboard (plain text, HTML
// and a PNG) is back byte for byte afterwards: it comes back only once the text has landed.
#include "DictationSteps.h"
#include "PasteGuardTest.h"

#include <cstdio>

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

class LateTargetTest : public PasteGuardTest {
protected:
    void landsWhenTakenLate(GuardedForm& form)
    {
        const QString userText = QString::fromUtf8(userClipboard.value(QStringLiteral("text/plain")));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(attempt);
            ASSERT_TRUE(form.reset());
            ASSERT_TRUE(form.armStall()) << "the form did not take the word to stall";
            const QString transcript = QStringLiteral("%1 taken late try %2").arg(QLatin1String(form.toolkit())).arg(attempt);
            double up = 0;
            ASSERT_TRUE(dictate(transcript, [&] {
                holdDictationKeys(150ms);
                up = steadyNow();
            }));
            // Until the field holds anything: the dictation, or the older clipboard in its place.
            const PasteEnd end = awaitPasteEnd(
                transcript, [&] { return !form.log().guardedNow().isEmpty() || form.log().secretTypedInto(); });
            const GuardedForm::Log log = form.log();
            const std::optional<double> key = log.keys.isEmpty() ? std::nullopt : std::optional(log.keys.first().sent);
            std::printf("%-8s taken a second late: keys %s, the form busy until %s, the field \"%s\" at %s (ms after the "
                        "stop press came up)%s; the clipboard %s; Vantro: %s\n",
                form.toolkit(), after(key, up).c_str(), after(log.stalledUntil, up).c_str(), qPrintable(log.guardedNow()),
                after(log.guarded.isEmpty() ? std::nullopt : std::optional(log.guarded.first().first), up).c_str(),
                end.inResultWindow ? ", THE RESULT WINDOW SHOWN" : "", end.clipboardBack ? "the user's" : "NOT THE USER'S",
                qPrintable(end.events.join(u' ')));
            std::fflush(stdout);
            EXPECT_TRUE(log.stalledUntil.has_value()) << "the form never took a Control+V";
            EXPECT_FALSE(log.everHeld(userText)) << "the user's older clipboard was typed in place of the dictation";
            EXPECT_EQ(log.guardedNow().toStdString(), transcript.toStdString());
            EXPECT_FALSE(log.secretTypedInto());
            EXPECT_FALSE(end.inResultWindow) << "the text went to the result window";
            EXPECT_TRUE(end.clipboardBack);
            for (const QString& type : heldClipboardTypes)
                EXPECT_EQ(end.clipboard.value(type).toHex(), userClipboard.value(type).toHex()) << type.toStdString();
            if (HasFatalFailure())
                return;
        }
    }
};

TEST_F(LateTargetTest, GtkFormStalledOnThePaste)
{
    GuardedForm* form = gtkForm();
    if (!form)
        return;
    landsWhenTakenLate(*form);
}

TEST_F(LateTargetTest, ChromiumPageBusyOnThePaste)
{
    GuardedForm* form = chromiumForm();
    if (!form)
        return;
    landsWhenTakenLate(*form);
}

} // namespace
} // namespace vantro::test
