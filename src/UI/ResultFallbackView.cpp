/*
 * Builds the card that keeps a text and hands its three button clicks to callbacks given by the
 * owner. The constructor places the children at fixed positions, then calls applyTexts() and
 * applyAppearance(); both use the child pointers without null checks, so the children must exist
 * first. Close and Reinsert only forward the click, while the copy button goes through
 * copyAndClose(), which also records the copied state and refreshes the captions. The card itself
 * neither touches the clipboard nor inserts the text.
 */
#include "UI/ResultFallbackView.h"

#include "Product/ProductPresentation.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/FittedText.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/Shadow.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/TextLabel.h"
#include "UI/VantroTheme.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace vantro {

namespace {

// The box leaves 26 free on both sides of the 480-wide card: 26 + 428 = 454. The heading ends on
// the same edge (82 + 372 = 454), and the buttons at y 240 sit 24 below the box, whose bottom is
// 86 + 130 = 216. The button positions are literals in this file and must be moved along with the
// frame.
constexpr QRect textBoxFrame { 26, 86, 428, 130 };
constexpr qreal headingWidth = 372;

// The kept text: read-only, selectable with mouse and keyboard, scrolling vertically.
class FallbackTextBox final : public QTextEdit {
public:
    explicit FallbackTextBox(QWidget* parent)
        : QTextEdit(parent)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        // Shown even for a short text, so the width at which lines wrap does not depend on whether
        // the text overflows.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        // These margins alone keep the text off the rounded border; the document's own margin is
        // set to zero so that the two do not add up.
        setViewportMargins(15, 11, 15, 11);
        document()->setDocumentMargin(0);
        // The box must paint no background of its own, or it would hide the rounded surface that
        // lies behind it.
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    }
};

} // namespace

ResultFallbackView::ResultFallbackView(QString text, std::function<void()> retry, std::function<void()> copy,
    std::function<void()> close, QWidget* parent)
    : ThemedView(parent)
    , m_text(std::move(text))
    , m_retryAction(std::move(retry))
    , m_copyAction(std::move(copy))
    , m_closeAction(std::move(close))
{
    setObjectName(QStringLiteral("fallback.screen"));
    setFixedSize(cardSize);

    // Siblings stack in the order of creation, so the surface is created first to lie beneath the
    // rest.
    auto* surface = new VantroSurfaceBackdrop(cardSize.width(), cardSize.height(), 18,
        VantroTheme::Palette::canvas(), VantroTheme::Palette::border(), this);
    surface->move(0, 0);
    auto* mark = new VantroBrandMark(56, this);
    mark->move(20, 20);
    // The surface, mark and heading let presses through to the window, which moves by them.
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_heading
        = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Bold), 23),
            VantroTheme::Palette::primaryText(), this);
    m_heading->setSingleLine(true);
    m_heading->setHeading(true);
    m_heading->setGeometry(82, 32, int(headingWidth), 32);
    m_heading->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The text box's own surface, with a faint shadow below it.
    auto* boxSurface = new VantroSurfaceBackdrop(textBoxFrame.width(), textBoxFrame.height(), 14,
        VantroTheme::Palette::canvas(), VantroTheme::Palette::border(), this);
    boxSurface->move(textBoxFrame.topLeft());
    applyVantroShadow(boxSurface, 0.05, 5, QPointF(0, 3));

    m_textBox = new FallbackTextBox(this);
    m_textBox->setObjectName(QStringLiteral("fallback.text"));
    m_textBox->setGeometry(textBoxFrame);
    m_textBox->setFont(VantroTheme::compactBody());
    // The text goes in before the spacing, because setPlainText() replaces the content together
    // with its block formats. The whole document is selected since line height is a property of
    // each paragraph; LineDistanceHeight adds 8 pixels between lines.
    m_textBox->setPlainText(m_text);
    QTextCursor cursor(m_textBox->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(8, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spacing);

    m_close = new VantroSecondaryButton(QString(), 80, 42, this);
    m_close->setObjectName(QStringLiteral("fallback.close"));
    m_close->move(270, 240);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a missing action makes the button do nothing.
        if (m_closeAction)
            m_closeAction();
    });

    m_copy = new VantroCompactPrimaryButton(QString(), 96, 42, this);
    m_copy->setObjectName(QStringLiteral("fallback.copy-and-close"));
    m_copy->move(358, 240);
    connect(m_copy, &QAbstractButton::clicked, this, &ResultFallbackView::copyAndClose);

    m_retry = new VantroSecondaryButton(QString(), std::nullopt, 42, this);
    m_retry->setObjectName(QStringLiteral("fallback.retry"));
    connect(m_retry, &QAbstractButton::clicked, this, [this] {
        if (m_retryAction)
            m_retryAction();
    });

    applyTexts();
    applyAppearance();
}

// Derives the captions from the current language and m_copied alone, so it can be repeated at
// will.
void ResultFallbackView::applyTexts()
{
    const ProductScreenTexts::ResultFallback texts
        = ProductPresentation::screenTexts(language()).resultFallback;
    const QString& heading = texts.heading;
    m_heading->setText(heading);
    // One line, shrinking to 0.8 of its size before it is cut off.
    const FittedText fitted = FittedText::fit(
        heading, VantroTheme::font(VantroTheme::postScriptName(QFont::Bold), 23), headingWidth, 1, 0.8);
    // Each fit starts from size 23 again, so a heading shrunk in one language gets its full size
    // back in another where it fits.
    m_heading->setFont(fitted.font);
    m_close->setCaption(texts.close);
    const bool english = language() == VantroLanguage::english;
    m_copy->setCaption(m_copied ? texts.copied : texts.copy);
    // The left edge stays at 358, 8 after Close (270 + 80 = 350), so the button grows to the
    // right: 96 ends at 454, level with the text box, and 113 ends at 471, still inside the card.
    m_copy->setFixedSize(english ? 113 : 96, 42);
    m_retry->setCaption(texts.reinsert);
    m_retry->move(26, 240);
}

void ResultFallbackView::applyAppearance()
{
    QPalette palette = m_textBox->palette();
    palette.setColor(QPalette::Text, color(VantroTheme::Palette::secondaryText()));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textBox->setPalette(palette);
    // A slim scroll indicator inside the rounded box, in the text's colour.
    QColor handle = color(VantroTheme::Palette::secondaryText());
    handle.setAlphaF(0.45f);
    // The style sheet holds the colour as fixed text, so it has to be built anew for each
    // appearance. HexArgb is needed to carry the alpha: 0.45 becomes the leading 73 in #73rrggbb,
    // while the default name() would drop it.
    m_textBox->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 11px 4px 11px 0; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                                                      .arg(handle.name(QColor::HexArgb)));
}

void ResultFallbackView::copyAndClose()
{
    if (m_copyAction)
        m_copyAction();
    // Set before applyTexts(), which picks the copy caption by this flag. It is not reset here, so
    // the card stays marked as copied.
    m_copied = true;
    applyTexts();
    // Closing comes last: the copy action has run by then, and no member is used once the owner
    // has been told to close.
    if (m_closeAction)
        m_closeAction();
}

} // namespace vantro
