/*
 * Checks the sheet that asks for a missing permission, from the texts chosen for a permission
 * snapshot down to pixel positions, clicks and window flags. The repair tests build a presentation
 * with ProductPresentation::permissionRepair, hand it to a PermissionRepairView parented to a
 * stack widget, then read the labels and buttons of the VantroDialogView inside it. Callbacks
 * append to a local list or counter, so both the order and the number of clicks are compared. Two
 * tests drive VantroDialogView alone for its button row and text fitting, and the last covers what
 * the view does to the window that holds it.
 */
#include "UI/PermissionRepairView.h"
#include "Product/ProductPresentation.h"
#include "UI/Appearance.h"
#include "UI/FittedLabel.h"
#include "UI/LanguageScope.h"
#include "UI/PermissionRepairWindowAttachment.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroDialogView.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/VantroTheme.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantro {
namespace {

constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;
// Shorthands for the positional snapshots below, where the first three values are the microphone,
// accessibility and shortcut states in that order.
constexpr auto ready = ProductSetupState::ready;
constexpr auto missing = ProductSetupState::needsSetup;

TEST(PermissionRepairView, EachMissingPermissionShowsItsTextsAndThreeButtons)
{
    // The title and detail arrays hold Chinese at index 0 and English at index 1, matching the
    // inner loop's i. The microphone row has the first three states missing and still expects the
    // microphone, so that permission comes first. The shortcut row expects the accessibility kind
    // and its texts, because both are repaired by the same grant.
    struct Case {
        const char* name;
        ProductPermissionSnapshot permissions;
        ProductPermissionKind permission;
        const char16_t* title[2];
        const char16_t* detail[2];
    };
    const Case cases[] = {
        { "microphone", { missing, missing, missing, ready, true }, ProductPermissionKind::microphone,
            { u"麦克风权限已关闭", u"Microphone Access Is Off" },
            { u"在系统设置中允许 Vantro 使用麦克风，才能继续听写。",
                u"Allow Vantro to use the microphone in System Settings to continue dictation." } },
        { "accessibility", { ready, missing, ready, ready, true }, ProductPermissionKind::accessibility,
            { u"需要恢复辅助功能权限", u"Accessibility Access Required" },
            { u"在系统设置中允许 Vantro 控制电脑，才能响应快捷键并写入文字。",
                u"Allow Vantro in System Settings so it can use the shortcut and insert text." } },
        { "shortcut", { ready, ready, missing, ready, true }, ProductPermissionKind::accessibility,
            { u"需要恢复辅助功能权限", u"Accessibility Access Required" },
            { u"在系统设置中允许 Vantro 控制电脑，才能响应快捷键并写入文字。",
                u"Allow Vantro in System Settings so it can use the shortcut and insert text." } },
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            const VantroLanguage language = i == 0 ? zh : en;
            SCOPED_TRACE(std::string(c.name) + (i == 0 ? " zh" : " en"));
            const auto presentation = ProductPresentation::permissionRepair(c.permissions, language);
            // The result is empty when there is nothing to repair, so it has to be checked before
            // it is dereferenced. A failed ASSERT ends the whole test, not just this pass of the
            // loop.
            ASSERT_TRUE(presentation);
            ASSERT_EQ(presentation->permission, c.permission);
            QWidget root;
            LanguageScope::apply(&root, language);
            QStringList calls;
            // The view belongs to root through Qt's parent link and is deleted with it at the end
            // of each pass. Note the callback order: cancel, repair, recheck, which differs from
            // the order of the buttons on screen.
            auto* view = new PermissionRepairView(
                *presentation, [&] { calls << QStringLiteral("cancel"); },
                [&] { calls << QStringLiteral("repair"); }, [&] { calls << QStringLiteral("recheck"); },
                &root);
            root.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

            EXPECT_EQ(view->objectName(), u"permission-repair.screen");
            VantroDialogView* dialog = view->findChild<VantroDialogView*>(QStringLiteral("dialog.screen"));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->size(), QSize(480, 280));
            EXPECT_EQ(dialog->titleLabel()->text(), QString::fromUtf16(c.title[i]));
            // Both label frames are centred in the 480 width: 24 + 432 + 24 for the title and 30 +
            // 420 + 30 for the detail.
            EXPECT_EQ(dialog->titleLabel()->geometry(), QRect(24, 96, 432, 34));
            EXPECT_EQ(dialog->detailLabel()->text(), QString::fromUtf16(c.detail[i]));
            EXPECT_EQ(dialog->detailLabel()->geometry(), QRect(30, 138, 420, 46));
            EXPECT_EQ(dialog->detailLabel()->baseFont(), VantroTheme::dialogBody());

            ASSERT_NE(dialog->cancelButton(), nullptr);
            ASSERT_NE(dialog->recheckButton(), nullptr);
            EXPECT_EQ(dialog->cancelButton()->text(), i == 0 ? u"取消" : u"Cancel");
            EXPECT_TRUE(dialog->cancelButton()->objectName().isEmpty())
                << "the cancel button has no identifier";
            EXPECT_EQ(dialog->recheckButton()->text(), i == 0 ? u"重新检查授权" : u"Recheck");
            auto* recheck = view->findChild<QAbstractButton*>(QStringLiteral("permission-repair.recheck"));
            auto* open = view->findChild<QAbstractButton*>(QStringLiteral("permission-repair.open-settings"));
            // Comparing pointers proves that the object names sit on the very buttons the dialog's
            // accessors return: recheck on the middle one, open-settings on the primary one.
            ASSERT_EQ(recheck, dialog->recheckButton());
            ASSERT_EQ(open, dialog->primaryButton());
            EXPECT_EQ(open->text(), i == 0 ? u"打开系统设置" : u"Open Settings");

            // Left to right at y 200, 10 apart, 40 high, the row centred in the 480 band.
            const QRect cancel = dialog->cancelButton()->geometry();
            const QRect recheckFrame = recheck->geometry();
            const QRect openFrame = open->geometry();
            for (const QRect& frame : { cancel, recheckFrame, openFrame }) {
                EXPECT_EQ(frame.top(), 200);
                EXPECT_EQ(frame.height(), 40);
            }
            // QRect::right() is left + width - 1, hence the extra 1 before the gap of 10. A button
            // at left 80 with width 90 has right() 169, so the next one starts at 180.
            EXPECT_EQ(recheckFrame.left(), cancel.right() + 1 + 10);
            EXPECT_EQ(openFrame.left(), recheckFrame.right() + 1 + 10);
            // Compares the left margin with the right one. A row of odd width cannot be split
            // evenly: at 301 wide the margins are 89 and 90, so a difference of 1 is accepted.
            EXPECT_LE(std::abs(cancel.left() - (480 - openFrame.right() - 1)), 1);

            // Clicked in screen order, so a mix-up of the repair and recheck callbacks would show
            // in the list. The second click on the primary button must report again: the sheet
            // does not disable it or drop its callback after one use.
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QTest::mouseClick(recheck, Qt::LeftButton);
            QTest::mouseClick(open, Qt::LeftButton);
            QTest::mouseClick(open, Qt::LeftButton);
            EXPECT_EQ(calls,
                (QStringList { QStringLiteral("cancel"), QStringLiteral("recheck"), QStringLiteral("repair"),
                    QStringLiteral("repair") }));

            // Case, language and scheme all go into the file name, so the passes do not overwrite
            // one another's pictures.
            for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                Appearance::force(&root, scheme);
                test::saveWidgetScreenshot(view,
                    QStringLiteral("permission-repair-%1-%2-%3")
                        .arg(QLatin1StringView(c.name), rawValue(language),
                            scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
    }
    // Only the fourth state is missing here, and that one alone does not call for this sheet.
    EXPECT_FALSE(ProductPresentation::permissionRepair({ ready, ready, ready, missing, true }, en))
        << "nothing to repair: no sheet";
}

// No settings panel to open on this desktop: the sheet says what to do in the onboarding card's
// words, whole (no line cut), and offers Cancel and the button that checks again, centred; a
// presentation with a panel again brings Recheck back.
TEST(PermissionRepairView, WithoutASettingsPanelTheSheetSaysWhatToDoAndChecksAgain)
{
    struct Case {
        const char* name;
        ProductPermissionSnapshot permissions;
        bool accessibilityUnavailable;
        bool microphoneUnavailable;
    };
    const Case cases[] = {
        { "microphone-no-panel", { missing, ready, ready, ready, true }, false, true },
        { "accessibility-no-panel", { ready, missing, missing, ready, true }, true, false },
    };
    for (const Case& c : cases) {
        for (const VantroLanguage language : { zh, en }) {
            SCOPED_TRACE(std::string(c.name) + (language == zh ? " zh" : " en"));
            // The two flags say which permission has no settings panel; each case sets the one
            // that matches its missing permission.
            const auto presentation = ProductPresentation::permissionRepair(
                c.permissions, language, c.accessibilityUnavailable, c.microphoneUnavailable);
            ASSERT_TRUE(presentation);
            QWidget root;
            LanguageScope::apply(&root, language);
            QStringList calls;
            auto* view = new PermissionRepairView(
                *presentation, [&] { calls << QStringLiteral("cancel"); },
                [&] { calls << QStringLiteral("repair"); }, [&] { calls << QStringLiteral("recheck"); }, &root);
            root.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
            VantroDialogView* dialog = view->dialog();
            // The expected text comes from the presentation itself, so this checks that it reaches
            // the label, not its wording.
            EXPECT_EQ(dialog->detailLabel()->text(), presentation->detail);
            const FittedText detail = dialog->detailLabel()->fitted();
            EXPECT_LE(detail.lines.size(), 2);
            // U+2026 is the ellipsis that ends a cut text; its absence from the last line means
            // the guidance is shown whole.
            EXPECT_FALSE(detail.lines.back().endsWith(QChar(0x2026))) << "the guidance is cut";
            EXPECT_EQ(dialog->primaryButton()->text(), language == zh ? u"重新检查" : u"Check Again");
            // The button must exist but be hidden, unlike a dialog built without it, where the
            // accessor returns null. Keeping it lets a later presentation show it again.
            ASSERT_NE(dialog->recheckButton(), nullptr);
            EXPECT_FALSE(dialog->recheckButton()->isVisible()) << "two buttons that check again";
            const QRect cancel = dialog->cancelButton()->geometry();
            const QRect check = dialog->primaryButton()->geometry();
            EXPECT_EQ(check.left(), cancel.right() + 1 + 10);
            EXPECT_LE(std::abs(cancel.left() - (480 - check.right() - 1)), 1) << "the row is not centred";
            QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
            // Although its caption now says to check again, the primary button still reports
            // through the repair callback, not the recheck one.
            EXPECT_EQ(calls, QStringList { QStringLiteral("repair") });

            for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                Appearance::force(&root, scheme);
                test::saveWidgetScreenshot(view,
                    QStringLiteral("permission-repair-%1-%2-%3")
                        .arg(QLatin1StringView(c.name), rawValue(language),
                            scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }

            // Leaving out the two flags gives the presentation with a settings panel for the same
            // permissions. The geometry is read without returning to the event loop, so
            // setPresentation has to lay out the row at once.
            view->setPresentation(*ProductPresentation::permissionRepair(c.permissions, language));
            EXPECT_TRUE(dialog->recheckButton()->isVisible());
            EXPECT_EQ(dialog->recheckButton()->geometry().left(), dialog->cancelButton()->geometry().right() + 1 + 10);
        }
    }
}

TEST(PermissionRepairView, LanguageSwitchRetextsTheButtonsAndNewTextsReplaceTheOld)
{
    QWidget root;
    LanguageScope* scope = LanguageScope::apply(&root, zh);
    const ProductPermissionSnapshot micOff { missing, ready, ready, ready, true };
    auto* view = new PermissionRepairView(
        *ProductPresentation::permissionRepair(micOff, zh), nullptr, nullptr, nullptr, &root);
    // The scope and the texts are switched separately: the scope is told the new language, then a
    // presentation built for that language is passed in. The expectations hold after both steps.
    // The root is never shown, so the row has to be laid out without a show event.
    scope->setLanguage(en);
    view->setPresentation(*ProductPresentation::permissionRepair(micOff, en));
    VantroDialogView* dialog = view->dialog();
    EXPECT_EQ(dialog->cancelButton()->text(), u"Cancel");
    EXPECT_EQ(dialog->recheckButton()->text(), u"Recheck");
    EXPECT_EQ(dialog->primaryButton()->text(), u"Open Settings");
    EXPECT_EQ(dialog->titleLabel()->text(), u"Microphone Access Is Off");
    // The row stays centred after the captions changed width.
    EXPECT_LE(
        std::abs(dialog->cancelButton()->x() - (480 - dialog->primaryButton()->geometry().right() - 1)), 1);
}

TEST(VantroDialogView, OnlyThePrimaryButtonCentredWhenTheOthersAreHidden)
{
    int primary = 0;
    // The two false flags leave out Cancel and Recheck, so their accessors return null and their
    // callbacks can be null too.
    VantroDialogView dialog(QStringLiteral("Title"), QStringLiteral("Detail"), false, false,
        QStringLiteral("Continue"), nullptr, nullptr, [&] { ++primary; });
    EXPECT_EQ(dialog.cancelButton(), nullptr);
    EXPECT_EQ(dialog.recheckButton(), nullptr);
    EXPECT_EQ(dialog.findChildren<QAbstractButton*>().size(), 1);
    const QRect frame = dialog.primaryButton()->geometry();
    // With a single button the margins on its two sides may differ by 1: a width of 121 puts it at
    // 179, leaving 180 on the right.
    EXPECT_LE(std::abs(frame.left() - (480 - frame.right() - 1)), 1);
    EXPECT_EQ(frame.top(), 200);
    QTest::mouseClick(dialog.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(primary, 1);
}

TEST(VantroDialogView, LongTitlesShrinkThenAreCutAndDetailsKeepTwoLines)
{
    const QString title
        = QStringLiteral("A title rather longer than four hundred and thirty-two points at twenty-three");
    const QString detail = QStringLiteral(
        "First line of a detail that goes on and on. Second line of it that goes on as well, and then a "
        "third "
        "line that should never be shown because the dialog keeps two lines of detail at most.");
    VantroDialogView dialog(title, detail, true, true, QStringLiteral("OK"), nullptr, nullptr, nullptr);
    const FittedText fittedTitle = dialog.titleLabel()->fitted();
    ASSERT_EQ(fittedTitle.lines.size(), 1);
    // The smallest size is rounded up: 23 * 0.82 = 18.86, which gives 19 pixels. Only when the
    // title is still too wide at that size does it get the ellipsis.
    EXPECT_EQ(fittedTitle.font.pixelSize(), static_cast<int>(std::ceil(23 * 0.82))) << "shrunk to 0.82 first";
    EXPECT_TRUE(fittedTitle.lines[0].endsWith(QChar(0x2026))) << "then cut";
    EXPECT_EQ(dialog.titleLabel()->baseFont().weight(), QFont::Bold);
    const FittedText fittedDetail = dialog.detailLabel()->fitted();
    EXPECT_EQ(fittedDetail.lines.size(), 2);
    EXPECT_TRUE(fittedDetail.lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(fittedDetail.font.pixelSize(), VantroTheme::dialogBody().pixelSize())
        << "the detail never shrinks";

    // A title that just overflows fits by shrinking, without a cut.
    QString justOver = QStringLiteral("Microphone Access Is Off and Off");
    // Widens the text until it measures at least 440 at full size, a little over the 432 wide
    // title frame. Measuring keeps the case valid whatever font is installed. At 19 pixels such a
    // text needs roughly 440 * 19 / 23 = 363, so shrinking alone is enough.
    while (QFontMetricsF(dialog.titleLabel()->baseFont()).horizontalAdvance(justOver) < 440)
        justOver += QStringLiteral("f");
    dialog.setTexts(justOver, detail, QStringLiteral("OK"));
    const FittedText shrunk = dialog.titleLabel()->fitted();
    EXPECT_LT(shrunk.font.pixelSize(), 23);
    EXPECT_FALSE(shrunk.lines[0].endsWith(QChar(0x2026)));
}

TEST(PermissionRepairWindowAttachment, GivesItsWindowTheSheetsLookAndFixedSize)
{
    // The sheet's window, holding the repair view.
    QWidget sheet;
    // A title and a size unlike the expected ones, so that the checks below show they were really
    // changed.
    sheet.setWindowTitle(QStringLiteral("Vantro"));
    sheet.resize(800, 600);
    auto* view = new PermissionRepairView(
        *ProductPresentation::permissionRepair({ missing, ready, ready, ready, true }, en), nullptr, nullptr,
        nullptr, &sheet);
    // These are checked before show(), so creating the view as a child is enough to set up the
    // window. The order matters because Qt hides a widget when its window flags are set.
    EXPECT_TRUE(sheet.windowTitle().isEmpty());
    EXPECT_TRUE(sheet.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(sheet.size(), QSize(480, 280));
    // Equal minimum and maximum sizes are what fix the window: Qt clamps the later resize to 600 x
    // 400 back to 480 x 280.
    EXPECT_EQ(sheet.minimumSize(), QSize(480, 280));
    EXPECT_EQ(sheet.maximumSize(), QSize(480, 280));
    // The attachment takes no room and lets mouse events through, so it cannot get in the way of
    // the dialog's buttons.
    EXPECT_EQ(view->attachment()->size(), QSize(0, 0));
    EXPECT_TRUE(view->attachment()->testAttribute(Qt::WA_TransparentForMouseEvents));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.resize(600, 400);
    EXPECT_EQ(sheet.size(), QSize(480, 280)) << "cannot be resized away";
    // Still visible after the resize, so the settings were not applied again in a way that hides
    // the window.
    EXPECT_TRUE(sheet.isVisible());

    // Without a window of its own to act on nothing happens.
    PermissionRepairWindowAttachment alone;
    alone.applyWindowSettings();
    EXPECT_EQ(alone.size(), QSize(0, 0));
    EXPECT_FALSE(alone.windowFlags() & Qt::FramelessWindowHint);
}

} // namespace
} // namespace vantro
