/*
 * Checks the report view in isolation: first the texts and enabling derived from a state and
 * language, then the widget built from them. A table of expected rows drives the content, geometry
 * and title markup checks, so a wording or layout change is made there first. The click tests pass
 * in their own actions and watch which one runs and how the buttons behave while an answer is
 * pending. The last tests switch the colour scheme on a live view and save pictures for looking
 * at. Views are mostly children of a root widget, which carries language and scheme and deletes
 * them.
 */
#include "UI/DiagnosticReportView.h"
#include "UI/Appearance.h"
#include "UI/DiagnosticReportButton.h"
#include "UI/DiagnosticReportPalette.h"
#include "UI/LanguageScope.h"

#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace vantro {
namespace {

using State = DiagnosticReportViewState;

// One row is a state in one language with what must be shown for it. The fields down to `hint` and
// the tone feed both the content comparison and the widget checks, while `identifier` is the
// view's object name and also labels a failing row.
struct Expected {
    State state;
    VantroLanguage language;
    const char* identifier;
    const char* title;
    const char* body;
    const char* caption;
    const char* hint; // empty: none
    const char* secondary; // empty: no button
    const char* primary;
    bool primaryEnabled;
    // Decides the x position of both buttons as well as the width, because the row is laid out
    // from the right edge. It is 132 while sending and 116 otherwise.
    int primaryWidth;
    DiagnosticReportContent::TitleTone tone;
};

// The ID here has to match the one spelled out in the two `sent` bodies of the table, as the view
// is expected to insert it into the text.
const State sent = State::sent(QStringLiteral("RV-ABCD2345"));
using Tone = DiagnosticReportContent::TitleTone;
constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;

// Both languages of a state sit side by side and must agree in everything but the words. The two
// failed rows are the ones with a hint, and the sending and sent rows have no secondary button.
const Expected table[] = {
    { State::prompt(false), zh, "diagnostics.prompt", "Vantro 遇到问题",
        "刚才的操作未能完成。是否发送问题，帮助我们分析并改进？",
        "仅发送错误、版本、系统和操作阶段信息；不包含语音、识别文字、整理结果、手机号或密钥。", "",
        "暂不发送", "发送问题", true, 116, Tone::primary },
    { State::prompt(false), en, "diagnostics.prompt", "Vantro encountered an issue",
        "The last action could not be completed. Send an issue report to help us investigate and improve?",
        "Sends only error, version, system, and workflow-stage data\u2014never audio, transcripts, organized "
        "text, "
        "phone numbers, or keys.",
        "", "Not Now", "Send Issue", true, 116, Tone::primary },
    { State::prompt(true), zh, "diagnostics.abnormal-exit", "Vantro 上次意外退出",
        "已检测到上次运行发生异常。是否发送问题，帮助我们定位原因？",
        "不会自动上传；仅在你确认后发送经过脱敏的诊断信息。", "", "暂不发送", "发送问题", true, 116,
        Tone::primary },
    { State::prompt(true), en, "diagnostics.abnormal-exit", "Vantro quit unexpectedly",
        "Vantro did not exit normally last time. Send an issue report to help us find the cause?",
        "Nothing is uploaded automatically. Redacted diagnostics are sent only after you confirm.", "",
        "Not Now", "Send Issue", true, 116, Tone::primary },
    { State::sending(), zh, "diagnostics.sending", "正在发送问题\u2026",
        "正在安全上传经过脱敏的错误日志，请稍候。", "发送完成前可以继续等待；不会要求填写问题描述。", "", "",
        "正在发送\u2026", false, 132, Tone::primary },
    { State::sending(), en, "diagnostics.sending", "Sending issue\u2026",
        "Securely uploading redacted diagnostic data. Please wait.",
        "You can keep waiting while it sends; no issue description is required.", "", "", "Sending\u2026",
        false, 132, Tone::primary },
    { sent, zh, "diagnostics.sent", "问题已发送", "感谢你的帮助。问题编号 RV-ABCD2345 可用于后续定位。",
        "本次仅上传经过脱敏的诊断信息。", "", "", "完成", true, 116, Tone::success },
    { sent, en, "diagnostics.sent", "Issue sent",
        "Thanks for helping. Report ID RV-ABCD2345 can be used for follow-up.",
        "Only redacted diagnostic data was uploaded.", "", "", "Done", true, 116, Tone::success },
    { State::failed(), zh, "diagnostics.failed", "发送失败", "暂时无法发送问题，请检查网络连接后重试。",
        "如果选择暂不发送，本次错误日志将保留到本地诊断轮转期限结束。",
        "选择暂不发送会删除已确认的诊断报告；仅不含内容的本地错误事件环会保留到轮转期限。", "暂不发送",
        "重试", true, 116, Tone::danger },
    { State::failed(), en, "diagnostics.failed", "Couldn\u2019t send",
        "The issue could not be sent. Check your connection and try again.",
        "If you choose Not Now, this diagnostic stays on this computer until its local rotation period ends.",
        "Not Now deletes the consented diagnostic report; only the content-free local event ring remains "
        "until "
        "rotation.",
        "Not Now", "Retry", true, 116, Tone::danger },
};

// The table holds Chinese text and typographic characters as narrow strings, so they have to be
// decoded as UTF-8; a Latin-1 conversion would garble them.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Maps the table's way of saying "none" to the nullopt that the content struct uses. It reads the
// first character, so a row must give an empty string and not a null pointer.
std::optional<QString> optional(const char* text)
{
    return *text ? std::optional<QString>(q(text)) : std::nullopt;
}

TEST(DiagnosticReportView, EveryStateAndLanguageShowsItsTextsEnablingAndLayout)
{
    for (const Expected& e : table) {
        SCOPED_TRACE(std::string(e.identifier) + (e.language == en ? " en" : " zh"));
        // The content is compared as a whole before a widget exists, so a wrong text shows up here
        // apart from any fault in how the view displays it.
        EXPECT_EQ(DiagnosticReportContent::make(e.state, e.language),
            (DiagnosticReportContent { q(e.title), q(e.body), q(e.caption), optional(e.hint),
                optional(e.secondary), q(e.primary), e.primaryEnabled, e.tone }));

        QWidget root;
        // The view's constructor receives neither language nor scheme, so both are put on the root
        // before the view is created under it.
        LanguageScope::apply(&root, e.language);
        Appearance::force(&root, ColorScheme::light);
        auto* view = new DiagnosticReportView(e.state, {}, &root);
        EXPECT_EQ(view->objectName(), q(e.identifier));
        EXPECT_EQ(view->size(), QSize(480, 280));
        // The title is read through its accessible name because the label itself can hold markup,
        // as titleMarkup() adds a span for one of the rows. Body and caption are compared as plain
        // label text.
        EXPECT_EQ(view->titleLabel()->accessibleName(), q(e.title));
        EXPECT_EQ(view->titleLabel()->geometry(), QRect(27, 27, 424, 32));
        EXPECT_EQ(view->bodyLabel()->text(), q(e.body));
        EXPECT_EQ(view->bodyLabel()->geometry(), QRect(27, 81, 424, 52));
        EXPECT_TRUE(view->bodyLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(view->captionLabel()->text(), q(e.caption));
        EXPECT_EQ(view->captionLabel()->geometry(), QRect(27, 141, 424, 40));
        EXPECT_EQ(view->captionLabel()->accessibleDescription(), q(e.hint));
        // Resolved against the view itself, so the expected colour follows the light scheme forced
        // on the root. Rows with the primary tone, including sending, take the last branch.
        EXPECT_EQ(view->titleLabel()->palette().color(QPalette::WindowText),
            Appearance::resolve(e.tone == Tone::success ? DiagnosticReportPalette::success()
                    : e.tone == Tone::danger            ? DiagnosticReportPalette::danger()
                                                        : DiagnosticReportPalette::primary(),
                view));

        DiagnosticReportButton* primary = view->primaryButton();
        EXPECT_EQ(primary->objectName(), QStringLiteral("diagnostics.primary-action"));
        EXPECT_EQ(primary->text(), q(e.primary));
        EXPECT_EQ(primary->isEnabled(), e.primaryEnabled);
        EXPECT_EQ(primary->drawnOpacity(), e.primaryEnabled ? 1.0 : 0.4);
        // Right edge of the 424-wide column, in the 44-high row at the bottom.
        EXPECT_EQ(primary->geometry(), QRect(451 - e.primaryWidth, 209, e.primaryWidth, 44));
        if (*e.secondary) {
            // An ASSERT because the following lines dereference the pointer. On failure it leaves
            // the test, so the remaining rows are not checked.
            ASSERT_NE(view->secondaryButton(), nullptr);
            EXPECT_EQ(view->secondaryButton()->objectName(), QStringLiteral("diagnostics.secondary-action"));
            EXPECT_EQ(view->secondaryButton()->text(), q(e.secondary));
            // Placed 12 pixels left of the primary button: 451 - 116 - 12 - 116 = 207, which makes
            // it end at 323 and the primary start at 335.
            EXPECT_EQ(
                view->secondaryButton()->geometry(), QRect(451 - e.primaryWidth - 12 - 116, 209, 116, 44));
        } else {
            EXPECT_EQ(view->secondaryButton(), nullptr);
        }
    }
}

TEST(DiagnosticReportView, OnlyTheEnglishFailedTitleDrawsItsApostropheInTheSystemFont)
{
    for (const Expected& e : table) {
        const QString markup = DiagnosticReportView::titleMarkup(q(e.title), e.state, e.language);
        // Compared for equality, so the test fails both when the English failed title lacks the
        // span and when another row gains one. The Chinese failed title has no apostrophe and must
        // stay unsplit.
        const bool split = e.language == en && e.state.kind() == State::Kind::failed;
        EXPECT_EQ(markup.contains(QStringLiteral("<span")), split) << e.identifier;
    }
}

TEST(DiagnosticReportView, PrimaryButtonRunsTheActionOfItsState)
{
    std::vector<std::string> calls;
    // Each action records its own name, including notNow, so a button wired to the wrong action
    // shows up as a different list instead of an empty one.
    const DiagnosticReportControllerActions actions {
        .notNow = [&]() -> QCoro::Task<bool> {
            calls.push_back("notNow");
            co_return false;
        },
        .send = [&] { calls.push_back("send"); },
        .retry = [&] { calls.push_back("retry"); },
        .done = [&] { calls.push_back("done"); },
    };
    // Sending expects an empty list: its primary button is disabled, and a click on it must not
    // reach an action.
    const std::pair<State, std::vector<std::string>> cases[] = {
        { State::prompt(true), { "send" } },
        { State::sending(), {} },
        { sent, { "done" } },
        { State::failed(), { "retry" } },
    };
    for (const auto& [state, expected] : cases) {
        calls.clear();
        DiagnosticReportView view(state, actions);
        QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
        // Checked directly after the click without running the event loop, so the action has to be
        // called within the click itself.
        EXPECT_EQ(calls, expected);
    }
}

TEST(DiagnosticReportView, NotNowRunsOnceThroughTheGate)
{
    test::Gate answer;
    bool discarded = false;
    int calls = 0;
    // The coroutine stops at the gate after counting the call, which holds the view in its waiting
    // phase for as long as the test needs. It reads `discarded` after resuming, through the
    // lambda's captures, so the lambda must still exist then.
    const DiagnosticReportControllerActions actions { .notNow = [&]() -> QCoro::Task<bool> {
        ++calls;
        co_await answer.wait();
        co_return discarded;
    } };
    for (const bool result : { false, true }) {
        SCOPED_TRACE(result);
        calls = 0;
        discarded = result;
        // The pass before this one left the gate open. It is closed again so that notNow waits and
        // the disabled phase can be observed.
        answer.close();
        DiagnosticReportView view(State::failed(), actions);
        QTest::mouseClick(view.secondaryButton(), Qt::LeftButton);
        // The first click has already disabled the buttons, so this one must have no effect; the
        // count of 1 below proves it.
        QTest::mouseClick(view.secondaryButton(), Qt::LeftButton);
        EXPECT_FALSE(view.primaryButton()->isEnabled());
        EXPECT_FALSE(view.secondaryButton()->isEnabled());
        EXPECT_EQ(view.secondaryButton()->drawnOpacity(), 0.4);
        // The disabled state has to be checked before this point. Draining then lets the coroutine
        // finish and the view react to its result while the view is still alive.
        answer.open();
        test::drain();
        EXPECT_EQ(calls, 1);
        // Nothing discarded: both buttons come back; discarded: they stay off until the next state.
        EXPECT_EQ(view.primaryButton()->isEnabled(), !result);
        EXPECT_EQ(view.secondaryButton()->isEnabled(), !result);
    }
}

// Draws a widget into an image without showing it. The fill is needed because a new QImage has
// undefined contents, which would show through wherever the widget paints nothing.
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

TEST(DiagnosticReportView, DarkAppearanceUsesTheDarkPalette)
{
    QWidget root;
    Appearance::force(&root, ColorScheme::dark);
    auto* view = new DiagnosticReportView(sent, {}, &root);
    // Literal colours are used here instead of the palette functions, so a changed palette entry
    // fails the test too. The sent state is chosen for its success tone.
    EXPECT_EQ(view->titleLabel()->palette().color(QPalette::WindowText), QColor(101, 185, 121));
    // The point lies in the empty strip between the caption, which ends at y = 181, and the button
    // row at 209, so it samples pure background.
    EXPECT_EQ(render(*view).pixelColor(240, 200), QColor(33, 31, 29));
    // The scheme changes under the existing view, which must update both its label palette and its
    // painted background without being rebuilt.
    Appearance::force(&root, ColorScheme::light);
    EXPECT_EQ(view->titleLabel()->palette().color(QPalette::WindowText), QColor(47, 138, 76));
    EXPECT_EQ(render(*view).pixelColor(240, 200), QColor(255, 252, 248));
}

// Writes one picture per state, language and scheme. Nothing is compared with a reference; the
// test fails only if a window is not exposed or a picture is not saved.
TEST(DiagnosticReportView, Screenshots)
{
    const std::pair<State, const char*> states[] = {
        { State::prompt(false), "prompt" },
        { State::prompt(true), "abnormal-exit" },
        { State::sending(), "sending" },
        { sent, "sent" },
        { State::failed(), "failed" },
    };
    for (const auto& [state, name] : states) {
        for (VantroLanguage language : allVantroLanguages) {
            for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                QWidget root;
                // Set before show(), since the native window takes its alpha channel from this
                // attribute when it is created.
                root.setAttribute(Qt::WA_TranslucentBackground);
                Appearance::force(&root, scheme);
                LanguageScope::apply(&root, language);
                new DiagnosticReportView(state, {}, &root);
                // No layout ties the two together, so the root is given the view's fixed size by
                // hand to leave no margin in the picture.
                root.resize(480, 280);
                root.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
                const QString file
                    = QStringLiteral("diagnostics-%1-%2-%3")
                          .arg(QString::fromLatin1(name), rawValue(language),
                              scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
                EXPECT_FALSE(test::saveWidgetScreenshot(&root, file).isEmpty());
            }
        }
    }
}

} // namespace
} // namespace vantro
