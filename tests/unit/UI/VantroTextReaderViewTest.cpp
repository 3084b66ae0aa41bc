/*
 * Tests the reader that shows a text document as a title, a scrolling body and a close button,
 * using both the bundled documents and small ones built here. The bundled documents other than
 * About must share one fixed layout, while About takes its height from its text and adds a version
 * line and a link. Further tests cover text roles, language, cutting, scrolling and closing. The
 * screenshot test passes what it shows through a contrast check, which has its own test on known
 * ratios and on a case that must fail. The last tests cover the compact button on its own.
 */
#include "Documents/BundledVantroTextDocumentRepository.h"
#include "UI/Appearance.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroFontRegistry.h"
#include "UI/LanguageScope.h"
#include "UI/TextLabel.h"
#include "UI/VantroTextReaderView.h"
#include "UI/VantroTheme.h"
#include "ControlScreenshots.h"
#include "support/TextContrast.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace vantro {
namespace {

    // The title comes from the kind and the language, so a test that needs another one overwrites
    // document.title afterwards.
    VantroTextDocument makeDocument(VantroTextDocumentKind kind, VantroLanguage language, QList<VantroTextBlock> blocks)
    {
        return { kind, language, title(kind, language), std::move(blocks) };
    }

    // Twelve headings and twelve paragraphs make 24 blocks. The line feed gives each paragraph at
    // least two lines even if nothing wraps: 12 * 2 lines of 14-pixel text are already 336 pixels,
    // more than the 310 of the body.
    VantroTextDocument longDocument(VantroLanguage language)
    {
        QList<VantroTextBlock> blocks;
        for (int section = 1; section <= 12; ++section) {
            blocks << VantroTextBlock::heading(QStringLiteral("Section %1").arg(section));
            blocks << VantroTextBlock::paragraph(
                QStringLiteral("A paragraph long enough to wrap over more than one line of the reader's body, "
                               "so that twelve of them make the document scroll.\nIts second line."));
        }
        return makeDocument(VantroTextDocumentKind::serviceTerms, language, blocks);
    }

    class VantroTextReaderViewTest : public ::testing::Test {
    protected:
        // GoogleTest runs this once, before the first test of the fixture. The plain TEST cases
        // below do not go through it.
        static void SetUpTestSuite()
        {
            try {
                VantroFontRegistry::registerBundledFont();
            } catch (const VantroFontRegistry::RegistrationError&) {
                // The system's fonts take over; the geometry below does not depend on the face.
            }
        }
    };

    TEST_F(VantroTextReaderViewTest, EveryBundledDocumentInBothLanguagesHasTheFixedLayout)
    {
        const BundledVantroTextDocumentRepository repository;
        for (VantroTextDocumentKind kind : allVantroTextDocumentKinds) {
            // About has no fixed height, so it is measured in its own test.
            if (kind == VantroTextDocumentKind::about)
                continue;
            for (VantroLanguage language : allVantroLanguages) {
                const VantroTextDocument document = repository.document(kind, language);
                const std::string where = document.id().toStdString();
                // The reader is never shown in this test, so its geometry must be complete once
                // the constructor returns.
                VantroTextReaderView reader(document, [] { });
                EXPECT_EQ(reader.objectName(), QStringLiteral("text-reader.") + rawValue(kind)) << where;
                EXPECT_EQ(reader.size(), QSize(620, 460)) << where;
                EXPECT_EQ(reader.titleLabel()->text(), title(kind, language)) << where;
                EXPECT_EQ(reader.titleLabel()->geometry(), QRect(27, 19, 520, 32)) << where;
                EXPECT_EQ(reader.titleLabel()->font(), VantroTheme::readerTitle()) << where;
                // The numbers hang together: the body ends at 67 + 310 = 377, the button starts 16
                // below at 393 and ends at 393 + 42 = 435, which leaves 25 to the reader's height
                // of 460.
                EXPECT_EQ(reader.body()->geometry(), QRect(27, 67, 564, 310)) << where;

                auto* close = reader.findChild<VantroCompactPrimaryButton*>(QStringLiteral("text-reader.close"));
                ASSERT_NE(close, nullptr) << where;
                EXPECT_EQ(close->geometry(), QRect(499, 393, 92, 42)) << where;
                // QRect::right() and bottom() give the last pixel inside the rectangle, so 1 is
                // added to get the edge: 499 + 92 = 591. Body and button must end at the same
                // right edge.
                EXPECT_EQ(close->geometry().right() + 1, 591);
                EXPECT_EQ(reader.body()->geometry().right() + 1, 591);
                EXPECT_EQ(close->geometry().bottom() + 1, 435);
                EXPECT_EQ(close->text(), language == VantroLanguage::english ? u"Close" : u"关闭") << where;
                EXPECT_TRUE(close->isEnabled());
                EXPECT_EQ(reader.blockLabels().size(), document.blocks.size()) << where;
                // No AboutDetails were passed, so there must be no version label at all, not an
                // empty one.
                EXPECT_EQ(reader.versionLabel(), nullptr) << where;
            }
        }
    }

    // About is read at a glance: a card as tall as its text, nothing to scroll, no inset panel
    // that looks like a disabled field; the version and build under the text; the close button
    // 16 below it and the card 25 below the button, as in the other documents.
    TEST_F(VantroTextReaderViewTest, AboutIsSizedToItsTextAndShowsTheVersion)
    {
        const BundledVantroTextDocumentRepository repository;
        for (VantroLanguage language : allVantroLanguages) {
            SCOPED_TRACE(rawValue(language).toStdString());
            const QString version = language == VantroLanguage::english ? QStringLiteral("Version 1.0.0 (build 7)")
                                                                        : QStringLiteral("版本 1.0.0（构建 7）");
            // The details hold the version line, shown as it is given, and the callback for the
            // privacy notice, which this test leaves idle.
            VantroTextReaderView reader(repository.document(VantroTextDocumentKind::about, language), [] { },
                { version, [] { } });
            reader.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&reader));
            // The height and the scroll range are read only after the window is exposed and the
            // pending events have run, so that layout work still in the queue is included.
            QCoreApplication::processEvents();
            EXPECT_EQ(reader.objectName(), u"text-reader.about");
            EXPECT_EQ(reader.width(), 620);
            EXPECT_LE(reader.height(), VantroTextReaderView::aboutMaximumHeight);
            ASSERT_NE(reader.versionLabel(), nullptr);
            EXPECT_EQ(reader.versionLabel()->text(), version);
            // A maximum of 0 means that the content is no taller than the viewport.
            EXPECT_EQ(reader.body()->verticalScrollBar()->maximum(), 0) << "nothing to scroll";
            // The text fills the body: its last line (the version) ends at the body's end.
            const QPoint versionBottom
                = reader.versionLabel()->mapTo(&reader, QPoint(0, reader.versionLabel()->height()));
            // The label lies inside the scrolled content, so its bottom edge is mapped to the
            // reader before it is compared with the body. One pixel of difference is allowed.
            EXPECT_NEAR(versionBottom.y(), reader.body()->geometry().bottom() + 1, 1);
            EXPECT_EQ(reader.body()->x(), reader.titleLabel()->x()) << "the text aligns with the title";
            EXPECT_EQ(reader.closeButton()->y(), reader.body()->geometry().bottom() + 1 + 16);
            EXPECT_EQ(reader.closeButton()->geometry().right() + 1, 591);
            // Measured from the button, not against a number, because the height of the card
            // differs with the text of each language.
            EXPECT_EQ(reader.height(), reader.closeButton()->geometry().bottom() + 1 + 25);
            EXPECT_EQ(reader.findChildren<QScrollArea*>().size(), 1);
        }
    }

    // The privacy notice About mentions opens that document: a click on the words, or Enter
    // once Tab has reached them. The words read as a link in both languages.
    TEST_F(VantroTextReaderViewTest, AboutLinksThePrivacyNoticeToItsDocument)
    {
        const BundledVantroTextDocumentRepository repository;
        for (VantroLanguage language : allVantroLanguages) {
            SCOPED_TRACE(rawValue(language).toStdString());
            // Declared inside the loop, so each language counts from 0, and before the reader, so
            // the counter outlives the callback that refers to it.
            int opened = 0;
            VantroTextReaderView reader(repository.document(VantroTextDocumentKind::about, language), [] { },
                { QStringLiteral("1.0.0"), [&] { ++opened; } });
            reader.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&reader));
            TextLabel* label = reader.linkLabel();
            ASSERT_NE(label, nullptr) << "the text mentions the privacy notice";
            // Compared in lower case because the words stand inside a sentence and may be
            // capitalised differently from the title.
            EXPECT_EQ(label->linkText().toLower(), title(VantroTextDocumentKind::privacyNotice, language).toLower());
            EXPECT_EQ(label->linkColor(), VantroTheme::Palette::fieldActionText());
            // The rectangles are in the label's own coordinates, so the centre of the first one
            // can serve directly as a click position. The list must not be empty, or front() below
            // would have nothing to return.
            const QList<QRectF> pieces = label->linkRects();
            ASSERT_FALSE(pieces.isEmpty());

            // A click beside the words does nothing; on them it opens the notice once.
            QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(1, label->height() - 1));
            EXPECT_EQ(opened, 0);
            QTest::mouseClick(label, Qt::LeftButton, {}, pieces.front().center().toPoint());
            EXPECT_EQ(opened, 1);

            label->setFocus(Qt::TabFocusReason);
            // Qt::TabFocus lets the keyboard reach the label, while a mouse click does not move
            // the focus to it.
            EXPECT_EQ(label->focusPolicy(), Qt::TabFocus);
            QTest::keyClick(label, Qt::Key_Return);
            // The count goes on from the mouse click above: one more for the key, not two.
            EXPECT_EQ(opened, 2);
        }

        // Without a place to open it, the words stay plain text.
        VantroTextReaderView plain(repository.document(VantroTextDocumentKind::about, VantroLanguage::english), [] { });
        // Leaving out the details leaves out the callback too, and without it the reader must
        // offer no link label.
        EXPECT_EQ(plain.linkLabel(), nullptr);
    }

    TEST_F(VantroTextReaderViewTest, CloseCaptionFollowsTheDocumentNotTheSurroundingLanguage)
    {
        QWidget sheet;
        LanguageScope* scope = LanguageScope::apply(&sheet, VantroLanguage::simplifiedChinese);
        // The sheet is the parent and deletes the reader. The document is English while the scope
        // around it is Chinese, so a caption taken from the scope would show at once.
        auto* reader = new VantroTextReaderView(
            makeDocument(VantroTextDocumentKind::faq, VantroLanguage::english, { VantroTextBlock::paragraph("x") }),
            [] { }, &sheet);
        EXPECT_EQ(reader->closeButton()->text(), u"Close");
        // The scope is Chinese already. Going to English and back makes two real changes, so a
        // caption that listened to the scope would end up Chinese here.
        scope->setLanguage(VantroLanguage::english);
        scope->setLanguage(VantroLanguage::simplifiedChinese);
        EXPECT_EQ(reader->closeButton()->text(), u"Close");
    }

    TEST_F(VantroTextReaderViewTest, BlocksShowTheirTextsInTheirRoles)
    {
        const VantroTextDocument document = makeDocument(VantroTextDocumentKind::about, VantroLanguage::english,
            { VantroTextBlock::heading("Heading"), VantroTextBlock::paragraph("First line\n**not bold**") });
        VantroTextReaderView reader(document, [] { });
        const QList<TextLabel*> blocks = reader.blockLabels();
        // Made without AboutDetails, so the list holds the two blocks given above and nothing
        // else, although the kind is About.
        ASSERT_EQ(blocks.size(), 2);
        EXPECT_EQ(blocks[0]->text(), u"Heading");
        EXPECT_EQ(blocks[0]->font(), VantroTheme::readerHeading());
        EXPECT_EQ(blocks[0]->color(), VantroTheme::Palette::primaryText());
        EXPECT_EQ(blocks[0]->lineSpacing(), 6);
        EXPECT_EQ(blocks[1]->text(), u"First line\n**not bold**");
        // Plain text keeps the asterisks as characters. A format that reads markup could drop them
        // and show bold text.
        EXPECT_EQ(blocks[1]->textFormat(), Qt::PlainText);
        EXPECT_EQ(blocks[1]->font(), VantroTheme::readerBody());
        EXPECT_EQ(blocks[1]->color(), VantroTheme::Palette::secondaryText());
        EXPECT_EQ(blocks[1]->lineSpacing(), 7);
        // The line feed breaks the paragraph: two lines and one line spacing.
        const int oneLine = QFontMetrics(VantroTheme::readerBody()).height();
        // Both lines are far narrower than 500 pixels, so a second line can come only from the
        // line feed. The line spacing is left out of the limit, which makes it a lower bound.
        EXPECT_GE(blocks[1]->heightForWidth(500), 2 * oneLine);

        // The title is exposed as a heading.
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(reader.titleLabel());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->role(), QAccessible::Heading);
        EXPECT_EQ(title->text(QAccessible::Name), u"About Vantro");
    }

    TEST_F(VantroTextReaderViewTest, CloseButtonCallsCloseOncePerPress)
    {
        // Declared before the reader, because the close callback holds a reference to it.
        int closes = 0;
        VantroTextReaderView reader(
            makeDocument(VantroTextDocumentKind::privacyNotice, VantroLanguage::simplifiedChinese,
                { VantroTextBlock::paragraph("x") }),
            [&] { ++closes; });
        EXPECT_EQ(reader.objectName(), u"text-reader.privacy-notice");
        reader.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&reader));
        QTest::mouseClick(reader.closeButton(), Qt::LeftButton);
        EXPECT_EQ(closes, 1);
    }

    TEST_F(VantroTextReaderViewTest, LongTitleIsCutToOneLine)
    {
        VantroTextDocument document = makeDocument(
            VantroTextDocumentKind::faq, VantroLanguage::english, { VantroTextBlock::heading("Only a heading") });
        // Replaced after construction, since makeDocument() would set the regular title of the
        // kind.
        document.title = QStringLiteral("A title far too long to fit into five hundred and twenty pixels of the reader");
        VantroTextReaderView reader(document, [] { });
        const QString shown = reader.titleLabel()->displayedText();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Measured with the title's own font and including the ellipsis, the shown text must fit
        // the label's width of 520.
        EXPECT_LE(QFontMetrics(VantroTheme::readerTitle()).horizontalAdvance(shown), 520);
        EXPECT_EQ(reader.titleLabel()->text(), document.title) << "accessibility reads the whole title";
        ASSERT_EQ(reader.blockLabels().size(), 1);
        EXPECT_EQ(reader.blockLabels()[0]->text(), u"Only a heading");
    }

    TEST_F(VantroTextReaderViewTest, LongDocumentScrollsInsideTheBodyWhileTitleAndCloseStay)
    {
        VantroTextReaderView reader(longDocument(VantroLanguage::english), [] { });
        reader.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&reader));
        // The scroll range is known only once the content has been laid out, so pending events run
        // before the maximum is read.
        QCoreApplication::processEvents();
        QScrollBar* bar = reader.body()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the document is longer than the body";
        EXPECT_TRUE(bar->isVisible());

        // Taken before scrolling, so that the comparison below shows whether the title or the
        // button moved along with the text.
        const QRect titleBefore = reader.titleLabel()->geometry();
        const QRect closeBefore = reader.closeButton()->geometry();
        QWidget* content = reader.body()->widget();
        const QPoint contentBefore = content->pos();
        bar->setValue(bar->maximum());
        // Scrolling down moves the content widget up inside the viewport, so its y gets smaller.
        EXPECT_LT(content->pos().y(), contentBefore.y());
        EXPECT_EQ(reader.titleLabel()->geometry(), titleBefore);
        EXPECT_EQ(reader.closeButton()->geometry(), closeBefore);
        EXPECT_EQ(reader.body()->geometry(), QRect(27, 67, 564, 310));
        // The last block is reachable at the end of the scroll.
        TextLabel* last = reader.blockLabels().back();
        // Mapped to the viewport, not to the content: the last label's bottom edge must lie at or
        // above the viewport's lower edge, or the end of the text could not be reached.
        const QPoint lastBottom = last->mapTo(reader.body()->viewport(), QPoint(0, last->height()));
        EXPECT_LE(lastBottom.y(), reader.body()->viewport()->height());
    }

    // The documents and About in both languages and appearances, on the window canvas of a host
    // that hands no palette down (as the sheet's window in the application): every text fits,
    // and every text keeps WCAG AA contrast (4.5:1) against what is painted under it.
    TEST_F(VantroTextReaderViewTest, ScreenshotsAndContrastInBothLanguagesAndAppearances)
    {
        const BundledVantroTextDocumentRepository repository;
        for (VantroTextDocumentKind kind : { VantroTextDocumentKind::privacyNotice, VantroTextDocumentKind::serviceTerms,
                 VantroTextDocumentKind::about }) {
            for (VantroLanguage language : allVantroLanguages) {
                for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                    // Kind, language and scheme are all part of the name, so no combination
                    // overwrites the picture of another. Three kinds, two languages and two
                    // schemes make 12.
                    const QString name = QStringLiteral("text-reader-%1-%2-%3")
                                             .arg(rawValue(kind), rawValue(language),
                                                 scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    SCOPED_TRACE(name.toStdString());
                    test::CanvasHost host;
                    // Appearance and language are set on the host before the reader is created, so
                    // the reader is built under them and needs no later switch.
                    Appearance::force(&host, scheme);
                    LanguageScope::apply(&host, language);
                    // Stays empty for the other kinds, which show neither a version nor a link.
                    VantroTextReaderView::AboutDetails about;
                    if (kind == VantroTextDocumentKind::about)
                        about = { language == VantroLanguage::english ? QStringLiteral("Version 1.0.0 (build 1)")
                                                                       : QStringLiteral("版本 1.0.0（构建 1）"),
                            [] { } };
                    auto* reader = new VantroTextReaderView(repository.document(kind, language), [] { }, about, &host);
                    // At (30, 24) in a host 60 wider and 80 taller, the reader has 30 pixels of
                    // canvas on either side, 24 above and 56 below.
                    reader->move(30, 24);
                    host.setFixedSize(reader->width() + 60, reader->height() + 80);
                    host.show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
                    QCoreApplication::processEvents();
                    // ADD_FAILURE does not leave the test: all problems of a combination are
                    // listed, and its screenshot is still saved for looking at them.
                    for (const QString& problem : test::textContrastProblems(&host))
                        ADD_FAILURE() << problem.toStdString();
                    EXPECT_FALSE(test::saveWidgetScreenshot(&host, name).isEmpty());
                }
            }
        }
    }

    TEST(TextContrast, TheRatioIsWcagsAndTheCheckSeesWhatIsPaintedUnderTheText)
    {
        // Black on white is the upper end of the scale: (1 + 0.05) / (0 + 0.05) = 21. Equal
        // colours give 1, the lower end.
        EXPECT_NEAR(test::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
        EXPECT_NEAR(test::contrastRatio(Qt::white, Qt::white), 1.0, 0.001);
        // This grey has a luminance of about 0.181, so the ratio is 1.05 / 0.231 = 4.54, just
        // above the limit of 4.5.
        EXPECT_NEAR(test::contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);

        // Dark text on a body that fills itself light under the dark appearance: caught.
        test::CanvasHost host;
        host.resize(200, 60);
        Appearance::force(&host, ColorScheme::dark);
        auto* filled = new QWidget(&host);
        filled->setGeometry(0, 0, 200, 60);
        filled->setAutoFillBackground(true);
        // Under the dark scheme primaryText is nearly white (240, 238, 235), so it almost vanishes
        // on a light fill.
        auto* label = new TextLabel(QStringLiteral("Readable?"), VantroTheme::readerBody(),
            VantroTheme::Palette::primaryText(), filled);
        label->setGeometry(10, 10, 180, 40);
        const QStringList problems = test::textContrastProblems(&host);
        ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
        EXPECT_TRUE(problems.front().contains(u"Readable?"));
        // The fill is the only thing changed. The same label then lies on the host's canvas and
        // passes, which shows that the check looks at the pixels under the text and not at the
        // text colour alone.
        filled->setAutoFillBackground(false);
        EXPECT_TRUE(test::textContrastProblems(&host).isEmpty());
    }

    // Without a fixed width the button must be measured again whenever its caption changes; with
    // one, no caption may change its size.
    TEST(VantroCompactPrimaryButton, WidthIsTheCaptionPlusTwentyEightOrExactlyTheFixedWidth)
    {
        VantroCompactPrimaryButton free(QStringLiteral("去开启"), std::nullopt, 40);
        const qreal caption = QFontMetricsF(VantroTheme::control()).horizontalAdvance(QStringLiteral("去开启"));
        // Rounded up so that the caption is never short of a fraction of a pixel: an advance of
        // 39.2 gives 67.2 and so a width of 68.
        EXPECT_EQ(free.width(), static_cast<int>(std::ceil(caption + 28)));
        EXPECT_EQ(free.height(), 40);
        EXPECT_EQ(free.font(), VantroTheme::control());

        VantroCompactPrimaryButton fixed(QStringLiteral("A caption much wider than the button"), 92, 42);
        EXPECT_EQ(fixed.size(), QSize(92, 42));
        fixed.setCaption(QStringLiteral("Close"));
        EXPECT_EQ(fixed.size(), QSize(92, 42));

        // Setting a caption must resize the button at once; no layout or event loop runs between
        // this call and the check.
        free.setCaption(QStringLiteral("Open the settings"));
        const qreal longer = QFontMetricsF(VantroTheme::control()).horizontalAdvance(QStringLiteral("Open the settings"));
        EXPECT_EQ(free.width(), static_cast<int>(std::ceil(longer + 28)));
    }

    TEST(VantroCompactPrimaryButton, PressedFillDimsAndDisabledLooksTheSameButTakesNoInput)
    {
        QWidget host;
        host.resize(200, 100);
        auto* button = new VantroCompactPrimaryButton(QStringLiteral("Go"), 92, 42, &host);
        button->move(50, 20);
        // The fill alone, without the shadow drawn around it.
        button->setGraphicsEffect(nullptr);
        // Forced to light so that the colours do not depend on the desktop the test runs on.
        Appearance::force(&host, ColorScheme::light);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

        // Draws the button as it is now into a transparent image and reads one pixel, so the alpha
        // found is that of the button's own fill. Passing DrawChildren alone leaves out the window
        // background, which could cover a see-through fill.
        const auto fillAtEdge = [&] {
            QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            // x = 6 at half the height lies inside the fill but left of the short caption, which
            // would otherwise give its own colour. QImage::pixel() undoes the premultiplication,
            // so a dimmed fill keeps its plain colour values.
            return QColor::fromRgba(image.pixel(6, button->height() / 2));
        };
        const QColor normal = fillAtEdge();
        EXPECT_EQ(normal.alpha(), 255);
        button->setDown(true);
        const QColor pressed = fillAtEdge();
        // An alpha of 0.78 becomes 199 of 255 in the image, which reads back as 0.7804; the
        // tolerance covers that rounding.
        EXPECT_NEAR(pressed.alphaF(), 0.78, 0.01);
        // Released before the disabled fill is read, or the comparison with the normal fill would
        // see the pressed state too.
        button->setDown(false);

        button->setEnabled(false);
        EXPECT_EQ(fillAtEdge(), normal);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicks, 0);
        // The same click counts once the button is enabled again, so it was the disabled state
        // that held the first one back and not the position of the click.
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
    }

} // namespace
} // namespace vantro
