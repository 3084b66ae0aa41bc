/*
 * Tests the brand mark, the header lockup and the secondary button, together with the lookup of
 * the artwork files. The widgets are put in a host whose forced appearance they must follow, then
 * drawn into a transparent image where alpha shows what was painted. Names and descriptions for
 * assistive technology are checked beside the pixels. The last test saves screenshots through
 * factories that build each control inside a given host.
 */
#include "ControlScreenshots.h"
#include "UI/Appearance.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroHeaderBrandLockup.h"
#include "UI/ImageAsset.h"
#include "UI/LanguageScope.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

namespace vantro {
namespace {

    // Draws the widget without its window background, so pixels it does not paint itself stay
    // transparent and their alpha can be tested.
    QImage render(QWidget* widget)
    {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    TEST(ImageAsset, ArtworkAndDarkVariantsAreResources)
    {
        for (const char* name : { "VantroLogoSymbol", "VantroHeaderWordmark" }) {
            EXPECT_EQ(ImageAsset::path(QString::fromUtf8(name), ColorScheme::light),
                QStringLiteral(":/artwork/%1.svg").arg(QString::fromUtf8(name)));
        }
        // The dark file is found by the suffix "-dark" on the same name.
        EXPECT_EQ(ImageAsset::path(QStringLiteral("VantroHeaderWordmark"), ColorScheme::dark),
            u":/artwork/VantroHeaderWordmark-dark.svg");
        // Without a dark variant the one image serves both appearances.
        EXPECT_EQ(ImageAsset::path(QStringLiteral("VantroLogoSymbol"), ColorScheme::dark),
            u":/artwork/VantroLogoSymbol.svg");
        // An unknown name gives an empty path, not a path to a file that does not exist.
        EXPECT_TRUE(ImageAsset::path(QStringLiteral("NoSuchAsset"), ColorScheme::light).isEmpty());
    }

    TEST(VantroBrandMark, FitsTheSymbolIntoItsSquareAndTellsTheAppearance)
    {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            for (VantroLanguage language : allVantroLanguages) {
                QWidget host;
                LanguageScope::apply(&host, language);
                auto* mark = new VantroBrandMark(48, &host);
                // Forced after the mark was created, so the mark must react to the change and not
                // only read the scheme in its constructor.
                Appearance::force(&host, scheme);
                EXPECT_EQ(mark->size(), QSize(48, 48));
                EXPECT_EQ(mark->accessibleName(), u"Vantro");
                EXPECT_EQ(mark->accessibleDescription(), scheme == ColorScheme::dark ? u"Dark" : u"Light");
                const QImage image = render(mark);
                EXPECT_GT(qAlpha(image.pixel(24, 8)), 0) << "the symbol covers its square";
                EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded tile corner";
            }
        }
    }

    TEST(VantroHeaderBrandLockup, OneAccessibleElementWithTheWordmarkBesideTheMark)
    {
        QWidget host;
        auto* lockup = new VantroHeaderBrandLockup(&host);
        Appearance::force(&host, ColorScheme::dark);
        EXPECT_EQ(lockup->size(), QSize(160, 56));
        // The wordmark ends exactly at the right edge of the lockup, with no spare margin.
        EXPECT_DOUBLE_EQ(VantroHeaderBrandLockup::wordmarkFrame.right(), VantroHeaderBrandLockup::lockupSize.width());
        EXPECT_TRUE(lockup->children().isEmpty()) << "symbol and wordmark are not separate elements";
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(lockup);
        // An assertion, not an expectation, because the next lines dereference the pointer.
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->childCount(), 0);
        EXPECT_EQ(element->text(QAccessible::Name), u"Vantro");
        EXPECT_EQ(lockup->accessibleDescription(), u"Dark");
        // The same lockup switches from dark to light, and its description must follow. The image
        // below is therefore the light one.
        Appearance::force(&host, ColorScheme::light);
        EXPECT_EQ(lockup->accessibleDescription(), u"Light");

        const QImage image = render(lockup);
        // The wordmark is drawn inside its frame and nothing lies between mark and wordmark.
        bool wordmarkInked = false;
        // Walks along row 28, the middle of the 56 pixel height, and stops at the first painted
        // pixel. One is enough, since the exact glyph shapes are not tested here.
        for (int x = 63; x < 159 && !wordmarkInked; ++x)
            wordmarkInked = qAlpha(image.pixel(x, 28)) > 0;
        EXPECT_TRUE(wordmarkInked);
        // Column 59 lies in the gap between mark and wordmark and must be empty over the full
        // height.
        for (int y = 0; y < 56; ++y)
            EXPECT_EQ(qAlpha(image.pixel(59, y)), 0) << y;
    }

    TEST(VantroSecondaryButton, WidthIsTheLabelPlusThirtyOrTheFixedWidth)
    {
        VantroSecondaryButton free(QStringLiteral("取消"), std::nullopt, 40);
        const qreal label = QFontMetricsF(VantroTheme::label()).horizontalAdvance(QStringLiteral("取消"));
        // Rounded up so the caption is never short of room: a label 28.4 wide gives 58.4 and so a
        // button of 59.
        EXPECT_EQ(free.width(), static_cast<int>(std::ceil(label + 30)));
        EXPECT_EQ(free.height(), 40);
        EXPECT_EQ(free.font(), VantroTheme::label());

        VantroSecondaryButton fixed(QStringLiteral("Close"), 120, 36);
        EXPECT_EQ(fixed.size(), QSize(120, 36));
        // A fixed width wins over the caption, even when the new text needs more than 120 pixels.
        fixed.setCaption(QStringLiteral("A much longer caption than before"));
        EXPECT_EQ(fixed.size(), QSize(120, 36));
    }

    TEST(VantroSecondaryButton, PressedFillIsRaisedAtSixtyFivePercentAndTheBorderStays)
    {
        QWidget host;
        auto* button = new VantroSecondaryButton(QStringLiteral("Cancel"), 100, 40, &host);
        Appearance::force(&host, ColorScheme::light);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

        const QImage normal = render(button);
        const QColor raised = VantroTheme::Palette::raised().resolve(ColorScheme::light);
        const QColor border = VantroTheme::Palette::border().resolve(ColorScheme::light);
        // fromRgba keeps the alpha, so this also proves that the normal fill is as opaque as the
        // theme colour. The point (6, 20) is near the left edge, clear of the centred caption.
        EXPECT_EQ(QColor::fromRgba(normal.pixel(6, 20)), raised);
        EXPECT_EQ(QColor::fromRgba(normal.pixel(50, 0)), border);
        button->setDown(true);
        const QImage pressed = render(button);
        // Alpha is stored in 8 bits: 0.65 of 255 is 165.75, which can only be kept as a whole step
        // such as 166, or about 0.651. The tolerance allows for that.
        EXPECT_NEAR(QColor::fromRgba(pressed.pixel(6, 20)).alphaF(), 0.65, 0.01);
        EXPECT_EQ(QColor::fromRgba(pressed.pixel(50, 0)), border);
        // Released again before the next comparison, which expects the image of the unpressed
        // button.
        button->setDown(false);

        button->setEnabled(false);
        EXPECT_EQ(render(button), normal) << "the style ignores the enabled state";
        // The disabled button looks the same, so the click counter is what shows that it no longer
        // reacts.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicks, 0);
    }

    TEST(VantroBrandScreenshots, BothLanguagesAndAppearances)
    {
        test::saveControlScreenshots(QStringLiteral("brand-mark"), [](QWidget* host) { return new VantroBrandMark(64, host); });
        test::saveControlScreenshots(
            QStringLiteral("header-brand-lockup"), [](QWidget* host) { return new VantroHeaderBrandLockup(host); });
        test::saveControlScreenshots(QStringLiteral("secondary-button"), [](QWidget* host) {
            // The caption is chosen once, when the button is built, from the language set on the
            // host.
            const bool english = LanguageScope::languageOf(host) == VantroLanguage::english;
            return new VantroSecondaryButton(english ? QStringLiteral("Cancel") : QStringLiteral("取消"), std::nullopt, 40, host);
        });
    }

} // namespace
} // namespace vantro
