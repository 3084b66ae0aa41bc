/*
 * Pins the sizes, caption fitting, colours and accessible names of the large keycap, the inline
 * keycap and the status label. Expected widths are measured with the theme's own fonts instead of
 * being written as numbers, so they hold whatever the font's real advances are. Colour checks
 * force an appearance first, then draw the widget into a transparent image and read single pixels.
 * Tests about stretching put the widget in a layout and wait until the window is exposed, because
 * only then is its geometry settled. The last test hands widget factories to the screenshot
 * helper.
 */
#include "ControlScreenshots.h"
#include "UI/VantroInlineKeycap.h"
#include "UI/LanguageScope.h"
#include "UI/VantroLargeKeycap.h"
#include "UI/VantroStatusLabel.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

namespace vantro {
namespace {

    // Draws a widget as it paints itself, with whatever it leaves unpainted still transparent, so
    // a test can read alpha as well as colour. The widget need not be shown first.
    QImage render(QWidget* widget)
    {
        // Setting a null effect makes Qt delete the installed one for good, so the widget stays
        // without it after this call and the pixels hold just its own painting.
        widget->setGraphicsEffect(nullptr);
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out DrawWindowBackground; otherwise the window's
        // background would fill the transparent pixels and hide the alpha.
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Returns the unrounded advance. Callers add the padding and round up themselves, in the same
    // way as the width they expect.
    qreal captionWidth(const QString& text, int pixelSize)
    {
        return QFontMetricsF(VantroTheme::font(QStringLiteral("NotoSansSC-Regular"), pixelSize)).horizontalAdvance(text);
    }

    // The width is the caption at 28 pixels plus 48, rounded up and held between 80 and the
    // maximum. "Fn" falls under the lower bound and gives 80, while the long combination passes
    // 200 and is capped once that maximum is set.
    TEST(VantroLargeKeycap, IdealWidthIsTheCaptionPlusFortyEightBetweenEightyAndTheMaximum)
    {
        VantroLargeKeycap fn(QStringLiteral("Fn"));
        EXPECT_EQ(fn.sizeHint(), QSize(80, 80)) << "never narrower than 80";
        const QString combination = QStringLiteral("Ctrl + Alt + Space");
        VantroLargeKeycap wide(combination);
        EXPECT_EQ(wide.sizeHint().width(), static_cast<int>(std::ceil(captionWidth(combination, 28)) + 48));
        EXPECT_EQ(wide.sizeHint().height(), 80);

        VantroLargeKeycap capped(combination, { .maximumWidth = 200 });
        EXPECT_EQ(capped.sizeHint(), QSize(200, 80));
        // The bounds also have to reach the widget's own size limits, since a layout stretches by
        // those and not by the size hint alone.
        EXPECT_EQ(capped.maximumWidth(), 200);
        EXPECT_EQ(capped.minimumWidth(), 80);
    }

    // "Fn" asks for 80 but is offered 400 by 120. It has to grow to its maximum of 160, while the
    // spare height leaves it at 80.
    TEST(VantroLargeKeycap, OfferedMoreRoomItStretchesUpToItsMaximumAndKeepsItsHeight)
    {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* key = new VantroLargeKeycap(QStringLiteral("Fn"), { .maximumWidth = 160 });
        layout->addWidget(key);
        row.resize(400, 120);
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        EXPECT_EQ(key->width(), 160);
        EXPECT_EQ(key->height(), 80);
    }

    // A scale of 0.65 turns the 80 square into 80 * 0.65 = 52 on both sides, whatever the
    // caption's length. The long caption therefore has to give way inside the key.
    TEST(VantroLargeKeycap, ScaledKeyTakesTheScaledSquareAndSqueezesItsCaption)
    {
        VantroLargeKeycap small(QStringLiteral("Fn"), { .scale = 0.65 });
        EXPECT_EQ(small.size(), QSize(52, 52));
        EXPECT_EQ(small.sizeHint(), QSize(52, 52));

        const QString long_ = QStringLiteral("Ctrl + Alt + Super + Space");
        VantroLargeKeycap squeezed(long_, { .scale = 0.65, .minimumScaleFactor = 0.5 });
        EXPECT_EQ(squeezed.size(), QSize(52, 52));
        // The caption is fitted in unscaled units: the face is still 80 wide here and leaves 80 -
        // 48 = 32 for text. The half pixel in the last check allows for rounding.
        const FittedText caption = squeezed.caption();
        ASSERT_EQ(caption.lines.size(), 1);
        EXPECT_EQ(caption.font.pixelSize(), 14) << "shrunk to half of 28 first";
        EXPECT_TRUE(caption.lines[0].endsWith(QChar(0x2026))) << "then cut";
        EXPECT_LE(QFontMetricsF(caption.font).horizontalAdvance(caption.lines[0]), 80 - 48 + 0.5);
    }

    TEST(VantroLargeKeycap, ASmallerCaptionInsetGivesTheCaptionMoreOfTheFace)
    {
        const QString combination = QStringLiteral("Ctrl + Alt + Space");
        // The smallest font allowed is 16 * 0.6 = 9.6 pixels, so there is room to shrink before
        // anything must be cut.
        const VantroLargeKeycap::Options options { .scale = 0.65, .lineLimit = 3, .minimumScaleFactor = 0.6, .fontSize = 16 };
        VantroLargeKeycap standard(combination, options);
        // Copied from the first options so that the inset is the sole difference between the two
        // keys.
        VantroLargeKeycap::Options roomyOptions = options;
        roomyOptions.captionInset = 10;
        VantroLargeKeycap roomy(combination, roomyOptions);
        EXPECT_EQ(roomy.size(), standard.size()) << "the key itself keeps its size";
        const FittedText tight = standard.caption();
        // An inset of 10 on each side leaves 80 - 20 = 60 for text, enough for each of the three
        // words on its own line at the full 16.
        const FittedText wide = roomy.caption();
        EXPECT_LT(tight.font.pixelSize(), 16) << "32 points leave Space room only when shrunk";
        EXPECT_EQ(wide.font.pixelSize(), 16);
        EXPECT_EQ(wide.lines, (QStringList { QStringLiteral("Ctrl +"), QStringLiteral("Alt +"), QStringLiteral("Space") }));
        for (const QString& line : wide.lines)
            EXPECT_LE(QFontMetricsF(wide.font).horizontalAdvance(line), 80 - 20 + 0.5);
    }

    // Calls the fitting directly with a width, a line limit and a smallest scale factor. A factor
    // of 1 forbids shrinking, so a caption that is too wide must wrap, or end in an ellipsis when
    // no line is left.
    TEST(VantroLargeKeycap, CaptionShrinksOnlyAsFarAsAllowedAndUsesItsLines)
    {
        const QFont font = VantroTheme::font(QStringLiteral("NotoSansSC-Regular"), 28);
        const FittedText fits = FittedText::fit(QStringLiteral("Fn"), font, 100, 1, 1);
        EXPECT_EQ(fits.font.pixelSize(), 28);
        EXPECT_EQ(fits.lines, QStringList { QStringLiteral("Fn") });

        // 140 is too narrow for both words side by side, so the break falls at the space, which
        // belongs to neither line.
        const FittedText twoLines = FittedText::fit(QStringLiteral("Left Command"), font, 140, 2, 1);
        EXPECT_EQ(twoLines.font.pixelSize(), 28);
        EXPECT_EQ(twoLines.lines, (QStringList { QStringLiteral("Left"), QStringLiteral("Command") }));

        const FittedText noShrink = FittedText::fit(QStringLiteral("Command Space"), font, 60, 1, 1);
        EXPECT_EQ(noShrink.font.pixelSize(), 28);
        EXPECT_TRUE(noShrink.lines[0].endsWith(QChar(0x2026)));
    }

    TEST(VantroLargeKeycap, LooksTheSameInBothAppearances)
    {
        VantroLargeKeycap light(QStringLiteral("Fn"));
        VantroLargeKeycap dark(QStringLiteral("Fn"));
        Appearance::force(&light, ColorScheme::light);
        Appearance::force(&dark, ColorScheme::dark);
        const QImage image = render(&light);
        EXPECT_EQ(image, render(&dark));
        // The opaque pixel near the top edge proves that something was drawn; two blank images
        // would compare equal as well.
        EXPECT_EQ(QColor::fromRgba(image.pixel(40, 1)).alpha(), 255);
    }

    // Switching the scope's language must rename the existing keys in place. An empty caption
    // keeps the prefix and its trailing space.
    TEST(VantroKeycaps, AccessibilityLabelFollowsTheLanguageAndTheCaptionDoesNot)
    {
        QWidget window;
        LanguageScope* scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
        auto* large = new VantroLargeKeycap(QStringLiteral("Fn"), &window);
        auto* inlineKey = new VantroInlineKeycap(QStringLiteral("Alt"), &window);
        auto* empty = new VantroLargeKeycap(QString(), &window);
        EXPECT_EQ(large->accessibleName(), u"快捷键 Fn");
        EXPECT_EQ(inlineKey->accessibleName(), u"快捷键 Alt");
        EXPECT_EQ(empty->accessibleName(), u"快捷键 ");
        const FittedText before = large->caption();

        scope->setLanguage(VantroLanguage::english);
        EXPECT_EQ(large->accessibleName(), u"Shortcut Fn");
        EXPECT_EQ(inlineKey->accessibleName(), u"Shortcut Alt");
        EXPECT_EQ(empty->accessibleName(), u"Shortcut ");
        EXPECT_EQ(large->caption().lines, before.lines);
        EXPECT_EQ(large->label(), u"Fn");
    }

    // The width is the 14 pixel caption plus 18, rounded up, but at least 36. Unlike the large
    // key, this one takes its border from the current appearance.
    TEST(VantroInlineKeycap, AtLeastThirtySixWideAndTwentyEightHighFollowingTheAppearance)
    {
        VantroInlineKeycap narrow(QStringLiteral("A"));
        EXPECT_EQ(narrow.size(), QSize(36, 28));
        const QString text = QStringLiteral("Space");
        VantroInlineKeycap wide(text);
        EXPECT_EQ(wide.width(), static_cast<int>(std::ceil(captionWidth(text, 14) + 18)));
        EXPECT_EQ(wide.height(), 28);

        Appearance::force(&wide, ColorScheme::light);
        const QColor lightBorder = QColor::fromRgba(render(&wide).pixel(wide.width() / 2, 0));
        Appearance::force(&wide, ColorScheme::dark);
        const QImage dark = render(&wide);
        EXPECT_EQ(lightBorder, VantroTheme::Palette::controlBorder().resolve(ColorScheme::light));
        EXPECT_EQ(QColor::fromRgba(dark.pixel(wide.width() / 2, 0)), VantroTheme::Palette::controlBorder().resolve(ColorScheme::dark));
        // This pixel lies inside the left border at half the height, on the translucent fill. The
        // tolerance covers 8-bit alpha: 0.78 is stored as 199 / 255, about 0.7804.
        EXPECT_NEAR(QColor::fromRgba(dark.pixel(3, 14)).alphaF(), 0.78, 0.01);
    }

    // The row is resized to 60, far less than the caption needs. The label must keep its full
    // width and push the container's minimum up instead of being shortened.
    TEST(VantroStatusLabel, TakesItsIdealSizeAndNeverCutsTheCaption)
    {
        const QString caption = QStringLiteral("麦克风已就绪，可以开始听写了，这是一段很长的状态说明");
        QWidget narrow;
        auto* layout = new QHBoxLayout(&narrow);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new VantroStatusLabel(caption, VantroTheme::Palette::success());
        layout->addWidget(label);
        narrow.resize(60, 40);
        narrow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrow));
        const qreal text = QFontMetricsF(VantroTheme::status()).horizontalAdvance(caption);
        // 8 for the dot, 12 for the gap, then the caption rounded up to whole pixels.
        EXPECT_EQ(label->width(), 8 + 12 + static_cast<int>(std::ceil(text)));
        EXPECT_EQ(label->height(), 20);
        EXPECT_GT(narrow.minimumSizeHint().width(), 60) << "the caption widens its container";
        EXPECT_EQ(label->accessibleName(), caption);

        Appearance::force(label, ColorScheme::light);
        const QImage image = render(label);
        // (4, 10) is the middle of the 8 wide dot in a 20 high label; x = 15 below falls in the
        // gap from 8 to 20.
        EXPECT_EQ(QColor::fromRgba(image.pixel(4, 10)), VantroTheme::Palette::success().resolve(ColorScheme::light));
        EXPECT_EQ(qAlpha(image.pixel(15, 10)), 0) << "12 between the dot and the caption";
    }

    TEST(VantroKeycapScreenshots, BothLanguagesAndAppearances)
    {
        test::saveControlScreenshots(QStringLiteral("large-keycap"), [](QWidget* host) { return new VantroLargeKeycap(QStringLiteral("Fn"), host); });
        test::saveControlScreenshots(QStringLiteral("large-keycap-combination"),
            [](QWidget* host) { return new VantroLargeKeycap(QStringLiteral("Ctrl + Alt + Space"), host); });
        test::saveControlScreenshots(QStringLiteral("large-keycap-small"),
            [](QWidget* host) { return new VantroLargeKeycap(QStringLiteral("Fn"), { .scale = 0.65 }, host); });
        test::saveControlScreenshots(QStringLiteral("inline-keycap"), [](QWidget* host) { return new VantroInlineKeycap(QStringLiteral("Space"), host); });
        test::saveControlScreenshots(QStringLiteral("status-label"), [](QWidget* host) {
            // The label shows the text it is given, so the factory has to choose the wording from
            // the host's language itself.
            const bool english = LanguageScope::languageOf(host) == VantroLanguage::english;
            return new VantroStatusLabel(english ? QStringLiteral("Ready") : QStringLiteral("已就绪"), VantroTheme::Palette::success(), host);
        });
    }

} // namespace
} // namespace vantro
