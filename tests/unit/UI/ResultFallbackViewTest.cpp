/*
 * Builds the fallback view directly under a plain parent widget, without its controller, and
 * checks its texts, exact geometry and button callbacks. The language comes from a LanguageScope
 * on the parent, which is applied before the view is created and can be applied again to change
 * the texts of a live view. Clicks are recorded as words in one list, which makes the order of the
 * callbacks testable. The last test saves pictures in each language and appearance.
 */
#include "UI/ResultFallbackView.h"
#include "UI/Appearance.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/LanguageScope.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroTheme.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

namespace vantro {
namespace {

// The strings are UTF-8 literals and are converted with fromUtf8 for comparison. The copy button's
// width stands here because it varies with the language, while the other rectangles are the same
// in both.
struct LanguageCase {
    VantroLanguage language;
    const char* heading;
    const char* close;
    const char* copy;
    const char* copied;
    int copyWidth;
};

TEST(ResultFallbackView, TextsLayoutAndObjectNamesInBothLanguages)
{
    const LanguageCase cases[] = {
        { VantroLanguage::simplifiedChinese, "文字还在，你可以重新写入。", "关闭", "复制并关闭",
            "已复制并关闭", 96 },
        { VantroLanguage::english, "Your text is still here", "Close", "Copy & Close", "Copied & Closed",
            113 },
    };
    for (const LanguageCase& c : cases) {
        QWidget root;
        // Set on the parent before the view exists, so the view is built in the right language
        // from the start.
        LanguageScope::apply(&root, c.language);
        QStringList calls;
        // All three callbacks append to the same list, so a test sees their order and not only
        // their number. The view is a child of root and is deleted with it.
        auto* view = new ResultFallbackView(
            QStringLiteral("kept text"), [&] { calls << "retry"; }, [&] { calls << "copy"; },
            [&] { calls << "close"; }, &root);
        EXPECT_EQ(view->objectName(), u"fallback.screen");
        // The test never resizes the view; this is the size it gives itself.
        EXPECT_EQ(view->size(), QSize(480, 300));
        EXPECT_EQ(view->heading()->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(view->heading()->geometry(), QRect(82, 32, 372, 32));
        // Ends at 26 + 428 = 454, the same right edge as the heading above with 82 + 372.
        EXPECT_EQ(view->textBox()->geometry(), QRect(26, 86, 428, 130));
        EXPECT_EQ(view->textBox()->toPlainText(), u"kept text");
        EXPECT_TRUE(view->textBox()->isReadOnly());
        EXPECT_TRUE(view->textBox()->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(view->closeButton()->objectName(), u"fallback.close");
        EXPECT_EQ(view->closeButton()->text(), QString::fromUtf8(c.close));
        // Ends at 270 + 80 = 350, which leaves 8 before the copy button at 358.
        EXPECT_EQ(view->closeButton()->geometry(), QRect(270, 240, 80, 42));
        EXPECT_EQ(view->copyButton()->objectName(), u"fallback.copy-and-close");
        EXPECT_EQ(view->copyButton()->text(), QString::fromUtf8(c.copy));
        // The left edge is fixed and the width grows with the text. The Chinese button ends at 358
        // + 96 = 454, level with the text box, and the English one at 358 + 113 = 471.
        EXPECT_EQ(view->copyButton()->geometry(), QRect(358, 240, c.copyWidth, 42));

        QTest::mouseClick(view->copyButton(), Qt::LeftButton);
        // The view itself calls close after copy. A host that also closed in its copy callback
        // would close twice.
        EXPECT_EQ(calls, (QStringList { "copy", "close" }));
        EXPECT_TRUE(view->isCopied());
        EXPECT_EQ(view->copyButton()->text(), QString::fromUtf8(c.copied));
        // The copied state does not switch the other buttons off: close and retry still call
        // through once each.
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        QTest::mouseClick(view->retryButton(), Qt::LeftButton);
        EXPECT_EQ(calls, (QStringList { "copy", "close", "close", "retry" }));
    }
}

TEST(ResultFallbackView, ALongTextScrollsAndTheHeadingFitsOnOneLine)
{
    QWidget root;
    LanguageScope::apply(&root, VantroLanguage::english);
    QString longText;
    // Forty lines are far more than fit into the 130 high text box, so there must be something to
    // scroll.
    for (int line = 0; line < 40; ++line)
        longText += QStringLiteral("Line %1 of a long dictation\n").arg(line);
    // Empty callbacks are enough here, because no button is pressed.
    auto* view = new ResultFallbackView(longText, {}, {}, {}, &root);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // A scroll bar's maximum stays 0 while the whole text fits, so a positive value means part of
    // it lies outside the view.
    EXPECT_GT(view->textBox()->verticalScrollBar()->maximum(), 0);
    // Both headings fit their 372 points at the full 23 points, uncut.
    for (VantroLanguage language : allVantroLanguages) {
        // Applied again to the same root, which changes the heading of the existing view without
        // building a new one.
        LanguageScope::apply(&root, language);
        EXPECT_EQ(view->heading()->font().pixelSize(), 23);
        // The two differ when the label has to shorten its text, so equality proves that the whole
        // heading is drawn.
        EXPECT_EQ(view->heading()->displayedText(), view->heading()->text());
    }
}

TEST(ResultFallbackView, Screenshots)
{
    for (VantroLanguage language : allVantroLanguages) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            QWidget root;
            // Keeps whatever the view leaves unpainted transparent in the picture instead of
            // filled with the window colour.
            root.setAttribute(Qt::WA_TranslucentBackground);
            Appearance::force(&root, scheme);
            LanguageScope::apply(&root, language);
            // Nothing needs the pointer afterwards; root owns the view and deletes it at the end
            // of the pass.
            new ResultFallbackView(
                vantroText(language, QStringLiteral("今天下午三点在三楼会议室开会，请带上季度报告和预算表。"),
                    QStringLiteral("Meeting at three this afternoon in the third-floor room; bring the "
                                   "quarterly report and the budget sheet.")),
                {}, {}, {}, &root);
            root.resize(480, 300);
            root.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
            // Language and appearance are both part of the name, so no picture of the loop
            // overwrites another.
            const QString name = QStringLiteral("fallback-%1-%2")
                                     .arg(rawValue(language),
                                         scheme == ColorScheme::dark ? QStringLiteral("dark")
                                                                           : QStringLiteral("light"));
            // An empty result means that no picture was saved and fails the test.
            EXPECT_FALSE(test::saveWidgetScreenshot(&root, name).isEmpty());
        }
    }
}

} // namespace
} // namespace vantro
