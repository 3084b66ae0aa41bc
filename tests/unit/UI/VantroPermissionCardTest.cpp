/*
 * Checks the permission card, the checkbox and their place in the language and appearance system.
 * The card is tested in both states: an action button while permission is missing, and a plain
 * label in the same frame once setGranted is called. The checkbox keeps no truth of its own in
 * these tests; it writes through a binding to an Agreement and shows what that holds, so a value
 * changed directly needs refresh before it is visible. Geometry is compared as exact numbers, and
 * colours are read from rendered pixels.
 */
#include "ControlScreenshots.h"
#include "UI/VantroCheckbox.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/LanguageScope.h"
#include "UI/VantroPermissionCard.h"
#include "UI/TextLabel.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QTest>

namespace vantro {
namespace {

    // Across, the texts run from 17 to 283, a gap of 10 follows, and the button fills 293 to 409
    // of the 430. It is centred vertically: 27 + 40 + 27 = 94.
    TEST(VantroPermissionCard, LayoutAndTheButtonWhileNotGranted)
    {
        QWidget window;
        int actions = 0;
        auto* card = new VantroPermissionCard(QStringLiteral("麦克风"), QStringLiteral("用于录制你的语音"), false,
            QStringLiteral("去开启"), [&] { ++actions; }, &window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(card->size(), QSize(430, 94));
        EXPECT_EQ(card->titleLabel()->geometry(), QRect(17, 18, 266, 23));
        EXPECT_EQ(card->titleLabel()->font(), VantroTheme::bodyControl());
        EXPECT_EQ(card->titleLabel()->text(), u"麦克风");
        EXPECT_EQ(card->detailLabel()->geometry(), QRect(17, 52, 266, 19));
        EXPECT_EQ(card->detailLabel()->font(), VantroTheme::caption());
        EXPECT_EQ(card->grantedLabel(), nullptr);
        VantroCompactPrimaryButton* button = card->actionButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), QRect(293, 27, 116, 40));
        EXPECT_EQ(button->text(), u"去开启");
        // QRect::right() is the last column inside the rectangle, here 408, hence the extra 1: 430
        // - 408 - 1 = 21.
        EXPECT_EQ(card->width() - button->geometry().right() - 1, 21);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(actions, 1);
    }

    // Granting must swap the button for a label without moving the title. The label's wording is
    // the card's own and follows the language, whereas title and detail stay as the caller passed
    // them.
    TEST(VantroPermissionCard, GrantedShowsTheTextInTheSameFrameAndOffersNothingToPress)
    {
        QWidget window;
        LanguageScope* scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
        int actions = 0;
        auto* card = new VantroPermissionCard(
            QStringLiteral("Accessibility"), QStringLiteral("Finds the field you type in"), false,
            QStringLiteral("Enable"), [&] { ++actions; }, &window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect titleBefore = card->titleLabel()->geometry();

        // From here on actionButton() returns null and grantedLabel() does not, the reverse of the
        // state before.
        card->setGranted(true);
        EXPECT_EQ(card->actionButton(), nullptr);
        TextLabel* granted = card->grantedLabel();
        ASSERT_NE(granted, nullptr);
        EXPECT_EQ(granted->geometry(), QRect(293, 27, 116, 40));
        EXPECT_EQ(granted->text(), u"已开启");
        EXPECT_EQ(granted->font(), VantroTheme::control());
        EXPECT_EQ(granted->color(), VantroTheme::Palette::success());
        scope->setLanguage(VantroLanguage::english);
        EXPECT_EQ(granted->text(), u"Enabled");
        EXPECT_EQ(card->titleLabel()->geometry(), titleBefore);
        EXPECT_EQ(card->titleLabel()->text(), u"Accessibility") << "the caller's texts are shown as given";

        // The click lands in the middle of the frame that held the button, x from 293 to 409 and y
        // from 27 to 67, so a leftover button would catch it.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(350, 47));
        EXPECT_EQ(actions, 0);
        // A button may still be among the children, but it has to be hidden. The window is shown,
        // so isVisible() being false speaks for the button and not for its parent.
        for (QAbstractButton* button : card->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->isVisible());
    }

    // The cut affects just the displayed text; text() still returns the whole title. The card is
    // created as granted, so it gets an empty action text and no callback.
    TEST(VantroPermissionCard, LongTextsAreCutToOneLine)
    {
        const QString longTitle = QStringLiteral("A permission with a name far too long for two hundred and sixty-six pixels");
        VantroPermissionCard card(longTitle, longTitle, true, QString(), nullptr);
        EXPECT_TRUE(card.titleLabel()->displayedText().endsWith(QChar(0x2026)));
        EXPECT_TRUE(card.detailLabel()->displayedText().endsWith(QChar(0x2026)));
        EXPECT_EQ(card.titleLabel()->text(), longTitle);
    }

    // Stands in for the caller's stored consent. It counts the writes so that a test can tell one
    // toggle per click from several.
    struct Agreement {
        bool value = false;
        int writes = 0;
        // The functions hold a pointer to this object, so it must not move while a checkbox can
        // still call them.
        VantroCheckbox::Binding binding()
        {
            return { [this] { return value; },
                [this](bool written) {
                    ++writes;
                    value = written;
                } };
        }
    };

    // Three clicks at different places flip the value from false to true, false and true again.
    // The final state alone would also fit a single click, so the value is checked after each one
    // and the writes are counted.
    TEST(VantroCheckbox, TheWholeRowTogglesAndTwoClicksRestore)
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        Agreement agreement;
        auto* checkbox = new VantroCheckbox(agreement.binding(), QStringLiteral("我已阅读并同意服务条款和隐私说明"));
        layout->addWidget(checkbox);
        window.resize(400, 32);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // With zero margins the layout offers the full 400, which makes the empty area on the
        // right part of the clickable row.
        EXPECT_EQ(checkbox->width(), 400) << "takes all the width offered";
        EXPECT_GE(checkbox->height(), 32);
        EXPECT_EQ(checkbox->boxRect().size(), QSizeF(16, 16));
        EXPECT_EQ(checkbox->font(), VantroTheme::compactCaption());

        QTest::mouseClick(checkbox, Qt::LeftButton, {}, checkbox->boxRect().center().toPoint());
        EXPECT_TRUE(agreement.value);
        QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(60, 16));
        EXPECT_FALSE(agreement.value) << "the caption toggles too";
        QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(390, 16));
        EXPECT_TRUE(agreement.value) << "so does the empty room to its right";
        EXPECT_EQ(agreement.writes, 3);
        EXPECT_TRUE(checkbox->isOn());
    }

    // The description carries the state and is translated, while the name is the caller's caption
    // and stays Chinese after the switch to English. The language change takes effect by itself;
    // the value changes need refresh.
    TEST(VantroCheckbox, AccessibleLabelAndValueInBothLanguages)
    {
        QWidget window;
        LanguageScope* scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
        Agreement agreement;
        auto* checkbox = new VantroCheckbox(agreement.binding(), QStringLiteral("同意"), &window);
        EXPECT_EQ(checkbox->accessibleName(), u"同意");
        EXPECT_EQ(checkbox->accessibleDescription(), u"未同意");
        agreement.value = true;
        checkbox->refresh();
        EXPECT_EQ(checkbox->accessibleDescription(), u"已同意");
        scope->setLanguage(VantroLanguage::english);
        EXPECT_EQ(checkbox->accessibleDescription(), u"Agreed");
        agreement.value = false;
        checkbox->refresh();
        EXPECT_EQ(checkbox->accessibleDescription(), u"Not agreed");
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(checkbox);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), u"同意");
    }

    // Samples the box in both states under a forced light appearance. Empty, it has a border and a
    // translucent fill; ticked, the border and the fill share the keycap colour.
    TEST(VantroCheckbox, TickedAndEmptyBoxesDrawTheirColours)
    {
        QWidget window;
        Appearance::force(&window, ColorScheme::light);
        Agreement agreement;
        auto* checkbox = new VantroCheckbox(agreement.binding(), QStringLiteral("x"), &window);
        checkbox->resize(100, 32);
        // Renders anew on each call, so a pixel read after refresh shows the new state and not an
        // older image.
        const auto pixel = [&](QPointF point) {
            QImage image(checkbox->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            checkbox->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return QColor::fromRgba(image.pixel(point.toPoint()));
        };
        const QRectF box = checkbox->boxRect();
        const QColor emptyBorder = pixel(QPointF(box.center().x(), box.top()));
        const QColor emptyFill = pixel(box.center());
        EXPECT_EQ(emptyBorder, VantroTheme::Palette::controlBorder().resolve(ColorScheme::light));
        // 0.62 is stored as 158 / 255, about 0.6196, so an exact comparison would fail.
        EXPECT_NEAR(emptyFill.alphaF(), 0.62, 0.01);
        agreement.value = true;
        checkbox->refresh();
        EXPECT_EQ(pixel(QPointF(box.center().x(), box.top())), VantroTheme::Palette::keycap().resolve(ColorScheme::light));
        // Two pixels in from the bottom left corner, which reads the fill away from the check
        // mark.
        EXPECT_EQ(pixel(QPointF(box.left() + 2, box.bottom() - 2)), VantroTheme::Palette::keycap().resolve(ColorScheme::light));
        // The white check mark crosses the box's middle.
        bool white = false;
        // The column where the mark crosses this row is not fixed, so the scan tries those at
        // least 3 pixels inside the box and stops at the first bright one. The box fill is the
        // keycap colour, so a bright pixel has to come from the mark.
        for (int x = static_cast<int>(box.left()) + 3; x < box.right() - 3 && !white; ++x)
            white = pixel(QPointF(x, box.center().y() + 1)).lightness() > 200;
        EXPECT_TRUE(white);
    }

    TEST(VantroPermissionCardScreenshots, BothLanguagesAndAppearances)
    {
        test::saveControlScreenshots(QStringLiteral("permission-card"), [](QWidget* host) {
            // The card shows its texts as given, so the factory picks them by the host's language.
            // The granted variant below passes an empty action text, having no button to name.
            const bool english = LanguageScope::languageOf(host) == VantroLanguage::english;
            return new VantroPermissionCard(english ? QStringLiteral("Microphone") : QStringLiteral("麦克风"),
                english ? QStringLiteral("Records your voice while you dictate") : QStringLiteral("听写时录制你的语音"), false,
                english ? QStringLiteral("Allow") : QStringLiteral("去开启"), nullptr, host);
        });
        test::saveControlScreenshots(QStringLiteral("permission-card-granted"), [](QWidget* host) {
            const bool english = LanguageScope::languageOf(host) == VantroLanguage::english;
            return new VantroPermissionCard(english ? QStringLiteral("Microphone") : QStringLiteral("麦克风"),
                english ? QStringLiteral("Records your voice while you dictate") : QStringLiteral("听写时录制你的语音"), true,
                QString(), nullptr, host);
        });
        // Static, so the binding's lambdas can use it without a capture and it outlives every
        // checkbox built from them.
        static bool ticked = true;
        test::saveControlScreenshots(QStringLiteral("checkbox"), [](QWidget* host) {
            const bool english = LanguageScope::languageOf(host) == VantroLanguage::english;
            auto* checkbox = new VantroCheckbox({ [] { return ticked; }, [](bool value) { ticked = value; } },
                english ? QStringLiteral("I agree to the Terms of Service and the Privacy Notice")
                        : QStringLiteral("我已阅读并同意服务条款和隐私说明"),
                host);
            // No layout sizes the checkbox here, so it is given its own preferred size before the
            // picture is taken.
            checkbox->resize(checkbox->sizeHint());
            return checkbox;
        });
        test::saveControlScreenshots(QStringLiteral("compact-primary-button"), [](QWidget* host) {
            const bool english = LanguageScope::languageOf(host) == VantroLanguage::english;
            return new VantroCompactPrimaryButton(english ? QStringLiteral("Open Settings") : QStringLiteral("打开设置"), std::nullopt, 40, host);
        });
    }

} // namespace
} // namespace vantro
