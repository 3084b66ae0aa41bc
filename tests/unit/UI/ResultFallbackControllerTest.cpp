/*
 * Runs a real ResultFallbackController against a recording pasteboard, a fake prompt panel and a
 * fake screen. The flow under test starts with show(), which holds a text and puts up its window.
 * retry() swaps that window for a two-step prompt, and pressing the prompt's button or calling
 * confirmRetry() awaits the supplied coroutine. Its result decides whether the window comes back
 * or the text is dropped. Counters in the fixture record how often the activation, retry and close
 * callbacks ran, so the tests can also prove that a callback did not run.
 */
#include "UI/ResultFallbackController.h"
#include "FakeOverlayPanel.h"
#include "Platform/Clipboard/PasteboardWriting.h"
#include "Platform/Display/FakeFocusedScreenLocator.h"
#include "UI/DictationOverlayView.h"
#include "UI/ResultFallbackView.h"
#include "UI/ResultFallbackWindow.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/TextLabel.h"
#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTextEdit>

namespace vantro {
namespace {

// Keeps the writes in order instead of only the last one, so a test can tell a repeated copy from
// a single one.
class RecordingPasteboard final : public PasteboardWriting {
public:
    void writePlainText(const QString& text) override { writes.append(text); }
    QStringList writes;
};

// Member order matters: the pasteboard, prompt, screens and activation counter stand before the
// controller because its constructor is handed references to them.
struct Fixture {
    RecordingPasteboard pasteboard;
    test::FakeOverlayPanel prompt;
    // Window positions in the tests follow from this rectangle. A 480 by 300 window centred in
    // 1440 by 900 starts at (1440 - 480) / 2 = 480 and (900 - 300) / 2 = 300.
    FakeFocusedScreenLocator screens { QRect(0, 0, 1440, 900) };
    int activations = 0;
    ResultFallbackController controller { pasteboard, prompt, screens, [this] { ++activations; } };
    int closes = 0;
    int retries = 0;
    // Holds the retry coroutine in the middle, which gives a test time to look at step two of the
    // prompt. Opened beforehand, it lets the retry run through.
    test::Gate retryGate;
    // Read after the gate has opened, so the value at that moment is the outcome the controller
    // gets.
    bool retryResult = false;

    void show(const QString& text, VantroLanguage language = VantroLanguage::simplifiedChinese)
    {
        controller.show(
            text, language,
            [this]() -> QCoro::Task<bool> {
                // Counted before the wait, so the counter shows that a retry has begun even while
                // the gate is closed.
                ++retries;
                co_await retryGate.wait();
                co_return retryResult;
            },
            [this] { ++closes; });
    }
    // Null before the first window exists and when the content is of another type. Tests call it
    // again after each step and do not keep the pointer.
    ResultFallbackView* view() const
    {
        return controller.window() ? qobject_cast<ResultFallbackView*>(controller.window()->content())
                                   : nullptr;
    }
    // Looks the card up anew on each call, because the prompt's content can change between the two
    // steps. With no content the cast gives null.
    DictationOverlayView* promptCard() const { return qobject_cast<DictationOverlayView*>(prompt.content()); }
    bool windowVisible() const { return controller.window() && controller.window()->isVisible(); }
};

TEST(ResultFallbackController, ASecondShowReplacesTheTextAndRecentresTheWindow)
{
    Fixture f;
    f.show(QStringLiteral("第一段"));
    ASSERT_TRUE(f.windowVisible());
    EXPECT_EQ(f.controller.window()->geometry(), QRect(480, 300, 480, 300));
    EXPECT_EQ(f.view()->textBox()->toPlainText(), u"第一段");
    EXPECT_EQ(f.activations, 1);
    // Moved off centre so that the second show has to place the window again; without this the
    // check would also pass for a window that simply stayed put.
    f.controller.window()->move(10, 10);
    // Leaves the first text in the middle of a retry, so the second show must also take the prompt
    // down.
    f.controller.retry();
    EXPECT_TRUE(f.prompt.isPanelVisible());

    f.screens.setAvailableGeometry(QRect(1440, 0, 1920, 1080));
    f.show(QStringLiteral("second text"), VantroLanguage::english);
    EXPECT_FALSE(f.prompt.isPanelVisible());
    EXPECT_TRUE(f.windowVisible());
    // Centred on the new screen: 1440 + (1920 - 480) / 2 = 2160 across and (1080 - 300) / 2 = 390
    // down.
    EXPECT_EQ(f.controller.window()->geometry(), QRect(1440 + 720, 390, 480, 300));
    EXPECT_EQ(f.controller.text(), u"second text");
    EXPECT_EQ(f.view()->textBox()->toPlainText(), u"second text");
    EXPECT_EQ(f.view()->heading()->text(), u"Your text is still here");
    EXPECT_EQ(f.activations, 2);
    // Replacing a held text is not a close, so the first text's close callback stays silent.
    EXPECT_EQ(f.closes, 0);
}

TEST(ResultFallbackController, CopyAndCloseLeavesExactlyTheTextAndClosesOnce)
{
    Fixture f;
    f.show(QStringLiteral("保留的文字\n第二行"));
    // One click has to both copy and close; the checks below cover the two halves separately.
    QTest::mouseClick(f.view()->copyButton(), Qt::LeftButton);
    // The line break must survive, and the list comparison also fails if the text was written
    // twice.
    EXPECT_EQ(f.pasteboard.writes, QStringList { QStringLiteral("保留的文字\n第二行") });
    EXPECT_EQ(f.closes, 1);
    EXPECT_FALSE(f.windowVisible());
    EXPECT_EQ(f.controller.text(), std::nullopt);
    // Late operations after the clear do nothing.
    f.controller.copy();
    f.controller.close();
    f.controller.retry();
    EXPECT_EQ(f.pasteboard.writes.size(), 1);
    EXPECT_EQ(f.closes, 1);
    EXPECT_FALSE(f.prompt.isPanelVisible());
}

TEST(ResultFallbackController, CloseWithNothingHeldCallsNothingAndAWindowClosedByTheSystemClosesOnce)
{
    Fixture f;
    // No text has been shown yet, so the controller has not been given the close callback; the
    // call only has to be harmless.
    f.controller.close();
    EXPECT_EQ(f.closes, 0);
    f.show(QStringLiteral("text"));
    // Closes the window itself and goes past controller.close(), as the window system would. The
    // result must be the same: one callback and no held text.
    f.controller.window()->close();
    EXPECT_EQ(f.closes, 1);
    EXPECT_EQ(f.controller.text(), std::nullopt);
    // The text is already gone, so this second close must not report again.
    f.controller.close();
    EXPECT_EQ(f.closes, 1);
}

TEST(ResultFallbackController, RetryStepsThroughThePromptAndFailureBringsTheWindowBack)
{
    // A new fixture for each language keeps the counters and the gate of one pass out of the next.
    for (VantroLanguage language : allVantroLanguages) {
        Fixture f;
        f.show(QStringLiteral("kept"), language);
        QTest::mouseClick(f.view()->retryButton(), Qt::LeftButton);
        // The window gives way to the prompt, but the text stays held, as the check after the
        // failed retry shows.
        EXPECT_FALSE(f.windowVisible());
        ASSERT_TRUE(f.prompt.isPanelVisible());
        EXPECT_EQ(f.prompt.frameOrigin(), QPoint(540, 768));
        ASSERT_NE(f.promptCard(), nullptr);
        EXPECT_EQ(f.promptCard()->titleLabel()->text(),
            vantroText(language, QStringLiteral("重新写入 · 1/2"), QStringLiteral("Reinsert · 1/2")));
        EXPECT_EQ(f.promptCard()->presentation().detail,
            vantroText(
                language, QStringLiteral("请点击可输入文字的位置"), QStringLiteral("Click in a text field")));
        // Step one offers a button, since the user first has to click into a text field and then
        // confirm.
        ASSERT_NE(f.promptCard()->actionPill(), nullptr);
        EXPECT_EQ(f.promptCard()->actionPill()->text(),
            vantroText(language, QStringLiteral("写入"), QStringLiteral("Write")));

        QTest::mouseClick(f.promptCard()->actionPill(), Qt::LeftButton);
        // The gate is still closed here, so this counts a retry that has started and is waiting,
        // not one that has finished.
        EXPECT_EQ(f.retries, 1);
        ASSERT_NE(f.promptCard(), nullptr);
        EXPECT_EQ(f.promptCard()->titleLabel()->text(),
            vantroText(language, QStringLiteral("重新写入 · 2/2"), QStringLiteral("Reinsert · 2/2")));
        EXPECT_EQ(f.promptCard()->presentation().detail,
            vantroText(language, QStringLiteral("已定位输入位置，点击写入"),
                QStringLiteral("Text field detected. Click Write.")));
        // Step two has no button, so the prompt offers no second write while the first is under
        // way. An indicator stands in its place.
        EXPECT_EQ(f.promptCard()->actionPill(), nullptr);
        EXPECT_NE(f.promptCard()->indicator(), nullptr);

        f.retryGate.open();
        // Lets the waiting coroutine resume and return false, which is the default of retryResult,
        // before the result is checked.
        test::drain();
        EXPECT_FALSE(f.prompt.isPanelVisible());
        EXPECT_TRUE(f.windowVisible());
        EXPECT_EQ(f.controller.text(), u"kept");
        // Still the one activation from show(): bringing the window back after a failure does not
        // activate again.
        EXPECT_EQ(f.activations, 1);
        EXPECT_EQ(f.closes, 0);
        // The retry can be started again.
        f.controller.retry();
        EXPECT_TRUE(f.prompt.isPanelVisible());
    }
}

TEST(ResultFallbackController, SuccessfulRetryClearsEverythingWithoutClosing)
{
    Fixture f;
    f.retryResult = true;
    // Opened before the retry starts, so the coroutine does not stay waiting and confirmRetry()
    // can be awaited to its end.
    f.retryGate.open();
    f.show(QStringLiteral("kept"));
    f.controller.retry();
    test::runUntilFinished(f.controller.confirmRetry());
    EXPECT_EQ(f.retries, 1);
    EXPECT_FALSE(f.prompt.isPanelVisible());
    // Hiding the panel is not enough after success; its card must be removed as well.
    EXPECT_EQ(f.prompt.content(), nullptr);
    EXPECT_FALSE(f.windowVisible());
    EXPECT_EQ(f.controller.text(), std::nullopt);
    // The close callback belongs to closing by the user or the system. A successful retry ends the
    // session without it.
    EXPECT_EQ(f.closes, 0);
}

// A retry that was started before hide() still delivers its result later. The two cases let that
// late false arrive after a new show and before it; in neither may it disturb the new session.
TEST(ResultFallbackController, HideDuringStepTwoAndWriteAfterHide)
{
    struct Case {
        const char* name;
        bool showAgainBeforeResult;
    };
    for (const Case c : { Case { "false after show", true }, Case { "false before show", false } }) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.show(QStringLiteral("kept"));
        f.controller.retry();
        QTest::mouseClick(f.promptCard()->actionPill(), Qt::LeftButton);
        // Makes sure a retry is really pending before hide(), or the late result under test would
        // not exist.
        ASSERT_EQ(f.retries, 1);
        f.controller.hide();
        EXPECT_FALSE(f.prompt.isPanelVisible());
        EXPECT_FALSE(f.windowVisible());
        EXPECT_EQ(f.controller.text(), std::nullopt);
        if (c.showAgainBeforeResult)
            f.show(QStringLiteral("kept"));
        f.retryGate.open();
        test::drain();
        if (!c.showAgainBeforeResult)
            f.show(QStringLiteral("kept"));
        // Either way: the window shows the text, the prompt is hidden.
        EXPECT_TRUE(f.windowVisible());
        EXPECT_FALSE(f.prompt.isPanelVisible());
        EXPECT_EQ(f.controller.text(), u"kept");
    }
    // Write once the prompt is no longer visible does nothing.
    Fixture f;
    f.show(QStringLiteral("kept"));
    f.controller.retry();
    f.controller.hide();
    // The gate of this fixture is closed, so a confirmRetry() that did start the write would be
    // held up there. It has to finish without calling the retry at all.
    test::runUntilFinished(f.controller.confirmRetry());
    EXPECT_EQ(f.retries, 0);
}

} // namespace
} // namespace vantro
