/*
 * Checks the page shown when a session has ended, for each kind of interruption.
 * ProductPresentation turns the kind and language into title, detail and action texts, and
 * SessionInterruptionView lays them out and adds texts of its own, such as the status and the
 * sign-in state. The first test compares both sources, the second pins the layout and switches the
 * language of a live view, and the third gives it a title that is too long. Pictures come from the
 * shared screenshot helper, which builds the view once per language and appearance.
 */
#include "UI/SessionInterruptionView.h"
#include "Product/ProductPresentation.h"
#include "ScreenScreenshots.h"
#include "UI/IllustrationView.h"
#include "UI/LanguageScope.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroStatusLabel.h"
#include "UI/VantroStatusSettingsMenu.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantro {
namespace {

// Holds only what the view picks for itself from the interruption. Title, detail and action are
// compared with the presentation instead, so their wording is not repeated here.
struct InterruptionCase {
    ProductSessionInterruption interruption;
    VantroLanguage language;
    const char* status;
    const char* asset;
    QSize illustration;
};

TEST(SessionInterruptionView, DeviceConflictAndExpiryInBothLanguages)
{
    const QSize conflict(180, 148);
    const QSize expired(170, 155);
    // The disabled account expects the same status and picture as an expired session; only the
    // replaced session has its own.
    const InterruptionCase cases[] = {
        { ProductSessionInterruption::replaced, VantroLanguage::simplifiedChinese, "Vantro 已停止",
            "VantroDeviceConflict", conflict },
        { ProductSessionInterruption::replaced, VantroLanguage::english, "Vantro Stopped",
            "VantroDeviceConflict", conflict },
        { ProductSessionInterruption::expired, VantroLanguage::simplifiedChinese, "Vantro 需要登录",
            "VantroSessionExpired", expired },
        { ProductSessionInterruption::expired, VantroLanguage::english, "Vantro Needs Login",
            "VantroSessionExpired", expired },
        { ProductSessionInterruption::accountDisabled, VantroLanguage::simplifiedChinese, "Vantro 需要登录",
            "VantroSessionExpired", expired },
        { ProductSessionInterruption::accountDisabled, VantroLanguage::english, "Vantro Needs Login",
            "VantroSessionExpired", expired },
    };
    for (const InterruptionCase& c : cases) {
        SCOPED_TRACE(std::string(debugName(c.interruption)) + " " + rawValue(c.language).toStdString());
        QWidget window;
        LanguageScope::apply(&window, c.language);
        // Made for the same language as the scope above. The view takes these texts as they are,
        // so a mismatch would show two languages on one page.
        const SessionInterruptionPresentation presentation
            = ProductPresentation::sessionInterruption(c.interruption, c.language);
        int presses = 0;
        auto* view = new SessionInterruptionView(
            presentation, [&] { ++presses; }, &window);
        EXPECT_EQ(view->statusLabel()->text(), QString::fromUtf8(c.status));
        // The dot has the error colour for each kind, also where the status merely asks for a
        // login.
        EXPECT_EQ(view->statusLabel()->dotColor(), VantroTheme::Palette::error());
        EXPECT_EQ(view->illustration()->asset(), QString::fromUtf8(c.asset));
        // The top left corner is fixed and only the size changes. The pictures end at 255 + 148 =
        // 403 and 255 + 155 = 410, both above the button at 426.
        EXPECT_EQ(view->illustration()->geometry(), QRect(QPoint(60, 255), c.illustration));
        EXPECT_EQ(view->titleLabel()->text(), presentation.title);
        EXPECT_EQ(view->detailLabel()->text(), presentation.detail);
        EXPECT_EQ(view->reauthenticateButton()->text(), presentation.action);
        QTest::mouseClick(view->reauthenticateButton(), Qt::LeftButton);
        // The counter is new in each pass, so one click must give exactly one call.
        EXPECT_EQ(presses, 1);
    }
}

TEST(SessionInterruptionView, LayoutNamesAndItsOwnTexts)
{
    QWidget window;
    // The scope is kept so that the language can be switched later while the view is on screen.
    LanguageScope* scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
    int presses = 0;
    auto* view = new SessionInterruptionView(
        ProductPresentation::sessionInterruption(
            ProductSessionInterruption::expired, VantroLanguage::simplifiedChinese),
        [&] { ++presses; }, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(view->objectName(), u"session.interruption");
    EXPECT_EQ(view->size(), QSize(720, 560));
    EXPECT_EQ(view->reauthenticateButton()->objectName(), u"session.reauthenticate");
    EXPECT_EQ(view->reauthenticateButton()->geometry(), QRect(60, 426, 144, 47));
    EXPECT_EQ(view->reauthenticateButton()->font(), VantroTheme::label());
    // The title takes the room from 60 to 60 + 638 = 698, almost the full width of 720, and ends
    // at 170 + 52 = 222, one above the detail.
    EXPECT_EQ(view->titleLabel()->geometry(), QRect(60, 170, 638, 52));
    EXPECT_EQ(view->detailLabel()->geometry(), QRect(60, 223, 430, 23));
    // Only the position is pinned, because the label's width may follow its text.
    EXPECT_EQ(view->statusLabel()->pos(), QPoint(60, 139));
    EXPECT_EQ(view->signInStateLabel()->geometry().topLeft(), QPoint(560, 81));
    EXPECT_EQ(view->signInStateLabel()->width(), 100);
    EXPECT_EQ(view->languageLabel()->pos(), QPoint(634, 17));
    // Mouse events pass through the label to what lies beneath it, although its text looks like a
    // language switch.
    EXPECT_TRUE(view->languageLabel()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "not a control";
    EXPECT_TRUE(view->illustration()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Names the other language, not the current one: the scope is Chinese here and the label says
    // English. After the switch below it is the other way round.
    EXPECT_EQ(view->languageLabel()->text(), u"English");
    EXPECT_EQ(view->signInStateLabel()->text(), u"未登录");
    // Only the scope changes; the view keeps the presentation it was built with. The texts checked
    // next are therefore the ones the view looks up itself.
    scope->setLanguage(VantroLanguage::english);
    EXPECT_EQ(view->languageLabel()->text(), u"中文");
    EXPECT_EQ(view->signInStateLabel()->text(), u"Not Logged In");
    EXPECT_EQ(view->statusLabel()->text(), u"Vantro Needs Login");

    // The settings rows do nothing here, and nothing else is pressed by them.
    auto* menu = view->findChild<VantroStatusSettingsMenu*>();
    // The menu has no accessor on the view in this test, so it is looked up by type; without it
    // the row loop would have nothing to click.
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), QPoint(510, 253));
    for (QAbstractButton* row : menu->rows())
        QTest::mouseClick(row, Qt::LeftButton);
    // The counter belongs to the login button, so a row that reached that callback would show up
    // here.
    EXPECT_EQ(presses, 0);
}

TEST(SessionInterruptionView, ALongTitleShrinksOnOneLine)
{
    // Filled directly instead of through ProductPresentation, to get a title longer than the label
    // can hold at full size.
    SessionInterruptionPresentation presentation {
        QStringLiteral("Your login session expired while you were away from this computer"),
        QStringLiteral("Log in again"), QStringLiteral("Log In Again")
    };
    SessionInterruptionView view(presentation, {});
    // The title has to shrink, not wrap: a second line would run into the detail, which starts one
    // below the title's box.
    EXPECT_TRUE(view.titleLabel()->isSingleLine());
    EXPECT_LT(view.titleLabel()->font().pixelSize(), VantroTheme::headline().pixelSize());
    // The smallest size allowed is 78 percent of the headline, and the cast drops the fraction. A
    // headline of 40 pixels, for example, would give 31.2 and so accept 31.
    EXPECT_GE(
        view.titleLabel()->font().pixelSize(), static_cast<int>(VantroTheme::headline().pixelSize() * 0.78));
}

TEST(SessionInterruptionView, Screenshots)
{
    // Goes through the full list of interruptions, so a kind added to that list gets its pictures
    // without a change here.
    for (ProductSessionInterruption interruption : allProductSessionInterruptions) {
        test::saveScreenScreenshots(
            QStringLiteral("session-") + QString::fromUtf8(debugName(interruption)), [&](QWidget* host) {
                return new SessionInterruptionView(
                    ProductPresentation::sessionInterruption(interruption, LanguageScope::languageOf(host)),
                    {}, host);
            });
    }
}

} // namespace
} // namespace vantro
