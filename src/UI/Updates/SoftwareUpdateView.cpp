/*
 * Shows one phase of a software update: a heading, a status card and up to two action buttons, at
 * fixed positions. The phase and byte count go through content(), which turns them into texts and
 * flags for the current language; applyTexts() uses these for the child widgets and paintEvent()
 * for what is painted. The card has three forms, progress, caption or a scrolling list of notes,
 * and both methods must choose the same one, since the notes are child widgets lying over the
 * painted card. Colours are resolved while painting, except those of the notes and their scroll
 * bar, which applyAppearance() sets again.
 */
#include "UI/Updates/SoftwareUpdateView.h"

#include "UI/ImageAsset.h"
#include "UI/Updates/SoftwareUpdatePalette.h"
#include "UI/VantroTheme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantro {
namespace {

// Measured from the view's top left corner. The values derived below come to innerLeft 51,
// innerWidth 458 and sectionTitleBottom 171; the card ends at 528 across and 256 down.
constexpr int cardLeft = 32;
constexpr int cardTop = 126;
constexpr int cardWidth = 496;
constexpr int cardHeight = 130;
constexpr int cardPadding = 19;
constexpr int innerLeft = cardLeft + cardPadding;
constexpr int innerWidth = cardWidth - 2 * cardPadding;
constexpr int sectionTitleBottom = cardTop + cardPadding + 26;

QFont face(QFont::Weight weight, int pixelSize)
{
    return VantroTheme::font(VantroTheme::postScriptName(weight), pixelSize);
}

ColorScheme schemeOf(const QWidget* widget)
{
    return Appearance::colorSchemeOf(widget);
}

QColor resolve(const ThemeColor& colour, const QWidget* widget)
{
    return colour.resolve(schemeOf(widget));
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

} // namespace

SoftwareUpdateActionButton::SoftwareUpdateActionButton(bool primary, QWidget* parent)
    : ThemedButton(parent)
    , m_primary(primary)
{
    setObjectName(
        primary ? QStringLiteral("software-update.primary") : QStringLiteral("software-update.secondary"));
    setCursor(Qt::PointingHandCursor);
    setFont(face(QFont::Medium, 14));
}

void SoftwareUpdateActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the drawing, so fill, border and caption of a disabled button fade together.
    painter.setOpacity(isEnabled() ? 1.0 : 0.42);
    // The half pixel puts the middle of a one-pixel pen on pixel centres, so the border is sharp
    // and stays inside the widget.
    const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(rect, 11, 11);
    if (m_primary) {
        painter.fillPath(path, resolve(SoftwareUpdatePalette::inverse(), this));
        painter.setPen(resolve(SoftwareUpdatePalette::onInverse(), this));
    } else {
        painter.fillPath(path, resolve(SoftwareUpdatePalette::raised(), this));
        // This pen is for the outline; the caption needs its own colour, so the pen is set again
        // after drawPath().
        painter.setPen(QPen(resolve(SoftwareUpdatePalette::border(), this), 1));
        painter.drawPath(path);
        painter.setPen(resolve(SoftwareUpdatePalette::primary(), this));
    }
    painter.setFont(font());
    painter.drawText(this->rect(), Qt::AlignCenter, text());
}

SoftwareUpdateView::SoftwareUpdateView(SoftwareUpdatePhase phase, std::uint64_t downloadedBytes,
    std::function<void()> secondary, std::function<void()> primary, QWidget* parent)
    : ThemedView(parent)
    , m_phase(std::move(phase))
    , m_downloadedBytes(downloadedBytes)
    , m_primaryButton(new SoftwareUpdateActionButton(true, this))
    , m_secondaryButton(new SoftwareUpdateActionButton(false, this))
    , m_notes(new QScrollArea(this))
    , m_notesBody(new QWidget)
    , m_notesLayout(new QVBoxLayout(m_notesBody))
{
    setObjectName(QStringLiteral("software-update.window"));
    setFixedSize(viewSize);
    // Calling an empty std::function throws, so a button without an action is made to do nothing
    // when clicked.
    connect(m_primaryButton, &QAbstractButton::clicked, this, [primary = std::move(primary)] {
        if (primary)
            primary();
    });
    connect(m_secondaryButton, &QAbstractButton::clicked, this, [secondary = std::move(secondary)] {
        if (secondary)
            secondary();
    });

    m_notes->setObjectName(QStringLiteral("software-update.notes"));
    // Runs from 178 to 253, which ends 3 pixels above the card's bottom edge.
    m_notes->setGeometry(innerLeft, sectionTitleBottom + 7, innerWidth, 75);
    m_notes->setFrameShape(QFrame::NoFrame);
    // A scroll bar only when the notes are longer than their room.
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the body follow the viewport's width, which is what makes long notes wrap, since
    // sideways scrolling is off.
    m_notes->setWidgetResizable(true);
    m_notesLayout->setContentsMargins(0, 0, 0, 0);
    m_notesLayout->setSpacing(7);
    // The body was created without a parent; the scroll area owns it from here.
    m_notes->setWidget(m_notesBody);
    // The card shows through: setWidget() turns the body's background filling on.
    m_notes->viewport()->setAutoFillBackground(false);
    m_notesBody->setAutoFillBackground(false);

    // Comes after the children and the notes layout exist, because it fills and places them.
    applyTexts();
    applyAppearance();
}

// Made anew at each call, so there is no cached text to go stale after a language switch.
SoftwareUpdateViewContent SoftwareUpdateView::content() const
{
    return SoftwareUpdateViewContent::make(m_phase, m_downloadedBytes, language());
}

void SoftwareUpdateView::applyTexts()
{
    const SoftwareUpdateViewContent content = this->content();

    m_primaryButton->setText(content.primaryActionTitle);
    m_primaryButton->setEnabled(content.primaryActionEnabled);
    // The buttons are placed from the card's right edge at 528. A wide primary button starts at
    // 374 and the secondary at 246; with a narrow one they start at 412 and 284, with 12 pixels
    // between them either way.
    const int primaryWidth = content.primaryActionIsWide ? 154 : 116;
    const int rowRight = cardLeft + cardWidth;
    m_primaryButton->setGeometry(rowRight - primaryWidth, 282, primaryWidth, 44);
    m_secondaryButton->setVisible(content.secondaryActionTitle.has_value());
    m_secondaryButton->setText(content.secondaryActionTitle.value_or(QString()));
    m_secondaryButton->setGeometry(rowRight - primaryWidth - 12 - 116, 282, 116, 44);

    // Notes are shown when the card has neither progress nor a caption, the case in which
    // paintStatusCard() draws the title alone.
    const bool showsNotes = !content.progress && !content.caption;
    m_notes->setVisible(showsNotes);
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted here. For the stretch at the end widget() is null, which delete accepts.
    while (QLayoutItem* item = m_notesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (showsNotes) {
        for (const QString& line : content.lines) {
            auto* label = new QLabel(line, m_notesBody);
            label->setTextFormat(Qt::PlainText);
            label->setFont(face(QFont::Normal, 15));
            // A long note wraps rather than running past the card.
            label->setWordWrap(true);
            label->setObjectName(QStringLiteral("software-update.note"));
            m_notesLayout->addWidget(label);
        }
        // Takes up the spare height, so a short list stays at the top instead of being spread out.
        m_notesLayout->addStretch();
    }
    // The labels just made have not had the notes' colour set on them, so this must follow the
    // loop.
    applyAppearance();
    update();
}

void SoftwareUpdateView::applyAppearance()
{
    QPalette palette = m_notesBody->palette();
    palette.setColor(QPalette::WindowText, resolve(SoftwareUpdatePalette::secondary(), this));
    m_notesBody->setPalette(palette);
    for (QLabel* label : m_notesBody->findChildren<QLabel*>())
        label->setPalette(palette);
    m_primaryButton->update();
    m_secondaryButton->update();
    // A thin handle without arrow buttons, as the other scrolling texts have.
    QColor handle = resolve(SoftwareUpdatePalette::secondary(), this);
    // The style sheet below takes alpha as a whole number from 0 to 255, so 0.45 is written as
    // 115.
    handle.setAlphaF(0.45);
    m_notes->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 0 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px; "
        "min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                                                    .arg(handle.red())
                                                    .arg(handle.green())
                                                    .arg(handle.blue())
                                                    .arg(handle.alpha()));
}

void SoftwareUpdateView::paintEvent(QPaintEvent*)
{
    const SoftwareUpdateViewContent content = this->content();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 16, 16);
    // Set before the background is filled, so the corners outside the 16 pixel radius stay
    // unpainted.
    painter.setClipPath(clip);
    painter.fillRect(rect(), resolve(SoftwareUpdatePalette::base(), this));

    ImageAsset::paint(
        painter, QStringLiteral("VantroLogoSymbol"), schemeOf(this), QRectF(32, 46, 48, 48), true);

    painter.setPen(resolve(SoftwareUpdatePalette::primary(), this));
    painter.setFont(face(QFont::Bold, 23));
    const QFontMetrics headingMetrics(painter.font());
    // The text column runs from 96 to 528, in line with the card's right edge. The version line is
    // placed from the measured heading height, so it moves with the font.
    painter.drawText(QRectF(96, 44, 432, headingMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        headingMetrics.elidedText(content.heading, Qt::ElideRight, 432));
    painter.setPen(resolve(SoftwareUpdatePalette::secondary(), this));
    painter.setFont(face(QFont::Normal, 15));
    const QFontMetrics versionMetrics(painter.font());
    painter.drawText(QRectF(96, 44 + headingMetrics.height() + 2, 432, versionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        versionMetrics.elidedText(content.versionLine, Qt::ElideRight, 432));

    paintStatusCard(painter, content);
}

void SoftwareUpdateView::paintStatusCard(QPainter& painter, const SoftwareUpdateViewContent& content) const
{
    const QRectF card(cardLeft, cardTop, cardWidth, cardHeight);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(cardPath, resolve(SoftwareUpdatePalette::raised(), this));
    const QColor danger = resolve(SoftwareUpdatePalette::danger(), this);
    // In the danger state the border and the title change colour; the lines below keep the
    // secondary colour.
    painter.setPen(QPen(content.isDanger ? danger : resolve(SoftwareUpdatePalette::border(), this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cardPath);

    painter.setPen(content.isDanger ? danger : resolve(SoftwareUpdatePalette::primary(), this));
    painter.setFont(face(QFont::Medium, 17));
    painter.drawText(QRectF(innerLeft, cardTop + cardPadding, innerWidth, 26), Qt::AlignLeft | Qt::AlignTop,
        content.sectionTitle);

    const QColor secondary = resolve(SoftwareUpdatePalette::secondary(), this);
    // value() gives an empty string when there are no lines, where indexing would be out of range.
    const QString firstLine = content.lines.value(0);
    const bool english = language() == VantroLanguage::english;
    if (content.progress) {
        painter.setPen(secondary);
        painter.setFont(face(QFont::Normal, 15));
        // The row spans 181 to 204 and the track under it 219 to 229. Label and percentage share
        // the row, one at each end.
        const QRectF row(innerLeft, sectionTitleBottom + 10, innerWidth, 23);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, firstLine);
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, content.progressPercent.value_or(QString()));
        const QRectF track(innerLeft, row.bottom() + 15, innerWidth, 10);
        fillRounded(painter, track, 5, resolve(SoftwareUpdatePalette::progressTrack(), this));
        // Values outside 0 to 1 are held to the ends: 0.5 fills 229 of 458 pixels, and 1.2 fills
        // all of them.
        const double filled = track.width() * std::clamp(*content.progress, 0.0, 1.0);
        // Nothing is drawn at zero. The radius is at most half the filled width, so at 0.01, which
        // is 4.58 pixels, it is 2.29 instead of 5.
        if (filled > 0)
            fillRounded(painter, QRectF(track.left(), track.top(), filled, track.height()),
                std::min(5.0, filled / 2), resolve(SoftwareUpdatePalette::progress(), this));
        // Progress comes first: content that also has a caption is shown without it.
        return;
    }
    if (content.caption) {
        painter.setPen(secondary);
        painter.setFont(face(QFont::Normal, 15));
        // English gets room for two rows, 177 to 223, with the caption from 229; otherwise one row
        // from 181 to 204 has the caption from 219. Both end above the card's bottom at 256.
        const QRectF lineRect(
            innerLeft, sectionTitleBottom + (english ? 6 : 10), innerWidth, english ? 46 : 23);
        const QFontMetrics metrics(painter.font());
        // English wraps within its taller box; other text is cut to one line with an ellipsis
        // before it is drawn.
        const QString shown = english ? firstLine : metrics.elidedText(firstLine, Qt::ElideRight, innerWidth);
        painter.drawText(lineRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
        painter.setFont(face(QFont::Normal, 12));
        const QRectF captionRect(innerLeft, lineRect.bottom() + (english ? 6 : 15), innerWidth, 20);
        painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignTop,
            QFontMetrics(painter.font()).elidedText(*content.caption, Qt::ElideRight, innerWidth));
    }
}

} // namespace vantro
