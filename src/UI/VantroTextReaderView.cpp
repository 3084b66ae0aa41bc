/*
 * Builds a card around one text document, creating the whole widget tree in the constructor.
 * Blocks become a column of labels inside a scroll area, which other documents sandwich between a
 * painted panel and a painted outline. About has neither: it adds a version line and possibly a
 * link, then fits the card's height to its text. Construction order matters, because siblings
 * stack in creation order and About's measurement needs both the filled column and the close
 * button. The close caption and the scroll bar's colours come last, from the two apply methods.
 */
#include "UI/VantroTextReaderView.h"

#include "Product/ProductPresentation.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/Shadow.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/TextLabel.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace vantro {

namespace {

    constexpr qreal cardRadius = 16;
    constexpr qreal bodyRadius = 10;
    // Larger than the corner radius of 10, so text scrolled to either end stays clear of the
    // corners BodyOutline paints over.
    constexpr int bodyInset = 15;
    constexpr int blockSpacing = 12;
    // About: between the text and the version line.
    constexpr int versionSpacing = 16;
    // The scroll bar's strip (its style sheet below).
    constexpr int scrollBarRoom = 12;

    // The body's rounded canvas.
    class BodyBackground final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), bodyRadius, bodyRadius);
            painter.fillPath(shape, Appearance::resolve(VantroTheme::Palette::canvas(), this));
        }
    };

    // Drawn over the scrolling body and transparent to the mouse: covers what scrolls past the
    // rounded corners with the card's colour and strokes the body's border.
    class BodyOutline final : public QWidget {
    public:
        explicit BodyOutline(QWidget* parent)
            : QWidget(parent)
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The full rectangle minus the rounded one leaves just the four corner pieces. Their
            // colour must match the card fill in the view's own paintEvent, or the corners would
            // show as patches.
            QPainterPath outside;
            outside.addRect(QRectF(rect()));
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), bodyRadius, bodyRadius);
            painter.fillPath(outside.subtracted(shape), Appearance::resolve(VantroTheme::Palette::raised(), this));
            painter.setPen(QPen(Appearance::resolve(VantroTheme::Palette::border(), this), 1));
            // A pen of width 1 is centred on its path, so the path runs half a pixel inside the
            // edge to keep the whole stroke within the widget. The radius shrinks by the same
            // half, 10 to 9.5, so the stroke's outer edge follows the panel's curve.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bodyRadius - 0.5, bodyRadius - 0.5);
        }
    };

} // namespace

// Delegates with empty details. For About that means an empty version line and no link; for other
// documents the details are not read.
VantroTextReaderView::VantroTextReaderView(VantroTextDocument document, std::function<void()> close, QWidget* parent)
    : VantroTextReaderView(std::move(document), std::move(close), AboutDetails {}, parent)
{
}

VantroTextReaderView::VantroTextReaderView(
    VantroTextDocument document, std::function<void()> close, AboutDetails about, QWidget* parent)
    : ThemedView(parent)
    , m_document(std::move(document))
    , m_onClose(std::move(close))
    , m_about(std::move(about))
{
    setObjectName(QStringLiteral("text-reader.") + rawValue(m_document.kind));
    setFixedSize(viewSize);
    setAttribute(Qt::WA_TranslucentBackground);
    applyVantroShadow(this, 0.16, 20, QPointF(0, 16));

    m_title = new TextLabel(m_document.title, VantroTheme::readerTitle(), VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setSingleLine(true);
    m_title->setHeading(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setGeometry(titleFrame);

    // Must be created before the scroll area, so that it lies beneath the text.
    if (!isAbout()) {
        auto* background = new BodyBackground(this);
        background->setGeometry(bodyFrame);
    }

    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setGeometry(bodyFrame);
    m_body->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so labels wrap to it and no horizontal bar is
    // needed.
    m_body->setWidgetResizable(true);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    m_body->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("body.content"));
    buildBlocks(content);
    m_body->setWidget(content);
    // setWidget() turns the content's background filling on, in the application palette's
    // window colour: light grey under the dark appearance's light text. The body's own canvas
    // (or About's card) shows through instead.
    content->setAutoFillBackground(false);

    // Created after the scroll area so that it paints above the scrolling text.
    if (!isAbout()) {
        auto* outline = new BodyOutline(this);
        outline->setGeometry(bodyFrame);
    }

    m_close = new VantroCompactPrimaryButton(QString(), closeFrame.width(), closeFrame.height(), this);
    m_close->setObjectName(QStringLiteral("text-reader.close"));
    m_close->move(closeFrame.topLeft());
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });

    // Needs the blocks in place to measure them and the close button to move it.
    if (isAbout())
        layOutAbout(content);

    applyTexts();
    applyAppearance();
}

void VantroTextReaderView::buildBlocks(QWidget* content)
{
    auto* column = new QVBoxLayout(content);
    // About's text lies on the card, aligned with the title; the others' inside the panel.
    const int inset = isAbout() ? 0 : bodyInset;
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(blockSpacing);
    for (qsizetype index = 0; index < m_document.blocks.size(); ++index) {
        const VantroTextBlock& block = m_document.blocks[index];
        const bool heading = block.kind == VantroTextBlock::Kind::heading;
        auto* label = new TextLabel(block.text, heading ? VantroTheme::readerHeading() : VantroTheme::readerBody(),
            heading ? VantroTheme::Palette::primaryText() : VantroTheme::Palette::secondaryText(), content);
        label->setObjectName(QStringLiteral("block.%1").arg(index));
        label->setLineSpacing(heading ? 6 : 7);
        label->setHeading(heading);
        column->addWidget(label);
        m_blocks << label;
    }
    if (isAbout()) {
        // The privacy notice the text mentions opens that document.
        if (m_about.showPrivacyNotice) {
            // The link text is the privacy document's own title in this document's language.
            // Headings are skipped, and the loop stops at the first block whose setLink returns
            // true, so at most one block is linked.
            const QString notice = title(VantroTextDocumentKind::privacyNotice, m_document.language);
            for (TextLabel* label : std::as_const(m_blocks)) {
                if (!label->isHeading()
                    && label->setLink(notice, VantroTheme::Palette::fieldActionText(), m_about.showPrivacyNotice))
                    break;
            }
        }
        // The layout already puts 12 between neighbouring widgets; this adds the other 4 to reach
        // 16.
        column->addSpacing(versionSpacing - blockSpacing);
        m_version = new TextLabel(m_about.version, VantroTheme::caption(), VantroTheme::Palette::secondaryText(), content);
        m_version->setObjectName(QStringLiteral("version"));
        m_version->setSingleLine(true);
        column->addWidget(m_version);
    }
    // Takes up spare height when the viewport is taller than the text, keeping the blocks at the
    // top.
    column->addStretch(1);
}

void VantroTextReaderView::layOutAbout(QWidget* content)
{
    // As tall as the text at the body's width, up to the card's largest size.
    const int width = bodyFrame.width();
    // Measured with no side margin. The margin added below for the scroll bar can make the text
    // taller still, but by then scrolling is already decided.
    const int natural = content->heightForWidth(width);
    // QRect::bottom() is the last row inside the rectangle, hence each extra 1. The gap above the
    // button is 393 - 376 - 1 = 16 and the margin below it 460 - 434 - 1 = 25, so with the 42 high
    // button the room is 83.
    const int bottomRoom = closeFrame.top() - bodyFrame.bottom() - 1 + closeFrame.height() + viewSize.height()
        - closeFrame.bottom() - 1;
    // 548 - 67 - 83 = 398, which is more than bodyFrame's own height of 310: About may outgrow the
    // standard card.
    const int largest = aboutMaximumHeight - bodyFrame.top() - bottomRoom;
    const int bodyHeight = std::min(natural, largest);
    if (natural > largest) {
        // The scroll bar takes its strip of the body; the text keeps clear of it.
        content->layout()->setContentsMargins(0, 0, scrollBarRoom, 0);
    } else {
        // All of it shows: no scroll bar, not even for a pixel of rounding.
        m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_body->setGeometry(bodyFrame.x(), bodyFrame.y(), width, bodyHeight);
    // Keeps the standard gaps around the button. For text 200 high, the button's top is 67 + 200 +
    // 16 = 283 and the card's height 283 + 42 + 25 = 350; at the limit of 398 the card is exactly
    // 548.
    const int closeTop = bodyFrame.y() + bodyHeight + (closeFrame.top() - bodyFrame.bottom() - 1);
    m_close->move(closeFrame.x(), closeTop);
    setFixedSize(viewSize.width(), closeTop + closeFrame.height() + viewSize.height() - closeFrame.bottom() - 1);
}

TextLabel* VantroTextReaderView::linkLabel() const
{
    for (TextLabel* label : m_blocks)
        if (label->hasLink())
            return label;
    return nullptr;
}

void VantroTextReaderView::applyTexts()
{
    // The caption follows the document's language, not the surrounding interface's.
    m_close->setCaption(ProductPresentation::screenTexts(m_document.language).dialog.close);
    // Title and blocks are not touched here: they got the document's texts when they were built.
    setAccessibleName(m_document.title);
}

void VantroTextReaderView::applyAppearance()
{
    // The style sheet holds the colour as literal numbers, so it has to be rebuilt whenever the
    // palette colour resolves differently. The bar's 10 px width and 2 px right margin add up to
    // scrollBarRoom; change them together.
    QColor handle = color(VantroTheme::Palette::secondaryText());
    handle.setAlphaF(0.45);
    m_body->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(QStringLiteral("rgba(%1, %2, %3, %4)").arg(handle.red()).arg(handle.green()).arg(handle.blue()).arg(handle.alpha())));
}

void VantroTextReaderView::paintEvent(QPaintEvent*)
{
    // Uses the widget's current rectangle, so the border also fits About's adjusted height.
    QPainter painter(this);
    VantroSurfaceBackdrop::paint(painter, rect(), cardRadius, color(VantroTheme::Palette::raised()),
        color(VantroTheme::Palette::border()));
}

} // namespace vantro
