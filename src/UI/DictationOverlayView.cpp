/*
 * Lays out and paints the HUD card at fixed coordinates. The constructor places the two labels,
 * then fills the right side with one of three arrangements, depending on which callbacks it was
 * given. paintEvent() draws what lies beneath the child widgets: background, outline, logo and
 * glowing status dot. After construction only the audio level can change; another presentation
 * needs a new view.
 */
#include "UI/DictationOverlayView.h"

#include "UI/Controls/HUDActionPill.h"
#include "UI/Controls/HUDCancelButton.h"
#include "UI/HUDPalette.h"
#include "UI/ImageAsset.h"
#include "UI/VantroHUDIndicator.h"
#include "UI/VantroTheme.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

QLabel* makeLabel(const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Plain text keeps markup characters in a title or detail from being interpreted.
    label->setTextFormat(Qt::PlainText);
    // Clicks on the text reach the card behind it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

DictationOverlayView::DictationOverlayView(OverlayPresentation presentation, std::optional<double> audioLevel,
    std::function<void()> action, std::function<void()> cancelAction, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_presentation(std::move(presentation))
    , m_hasAction(static_cast<bool>(action))
{
    setObjectName(QStringLiteral("dictation.overlay"));
    setFixedSize(cardSize);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_presentation.title);
    setAccessibleDescription(m_presentation.detail);

    // shiftsLeft() reads m_presentation and m_hasAction, so both must be initialised before this
    // point.
    const qreal textX = shiftsLeft() ? 89 : 90;
    m_title = makeLabel(VantroTheme::hudLabel(), HUDPalette::title(), this);
    m_title->setText(m_presentation.title);
    const int titleHeight = QFontMetrics(m_title->font()).height();
    m_title->setGeometry(QRectF(textX, 23.5, detailWidth, titleHeight).toRect());
    m_detail = makeLabel(VantroTheme::hudCaption(), HUDPalette::detail(), this);
    const QFontMetrics detailMetrics(m_detail->font());
    // Only the visible text is shortened to one line; the accessible description set above keeps
    // the full detail.
    m_detail->setText(detailMetrics.elidedText(m_presentation.detail, Qt::ElideRight, int(detailWidth)));
    // The detail follows the title font's real height: a title 17 high puts it at 23.5 + 17 + 5.5
    // = 46.
    m_detail->setGeometry(
        QRectF(textX, 23.5 + titleHeight + 5.5, detailWidth, detailMetrics.height()).toRect());

    // Cancelling takes precedence: given both callbacks, the card gets the cancel button and no
    // pill, although the action still shifts the text and dot.
    if (cancelAction) {
        m_indicator
            = new VantroHUDIndicator(m_presentation.visualState, audioLevel, reduceMotion, true, this);
        // The indicator ends at 273 + 32 = 305, which leaves 12 before the cancel button at 317.
        m_indicator->setGeometry(273, 24, 32, 32);
        m_cancel = new HUDCancelButton(this);
        m_cancel->setObjectName(QStringLiteral("dictation.overlay.cancel"));
        m_cancel->setAccessibleName(
            m_presentation.cancellationAccessibilityLabel.value_or(QStringLiteral("Cancel dictation")));
        m_cancel->move(317, 23);
        connect(m_cancel, &QAbstractButton::clicked, this,
            [cancelAction = std::move(cancelAction)] { cancelAction(); });
    } else if (m_hasAction) {
        m_pill = new HUDActionPill(m_presentation.actionLabel, this);
        m_pill->move(293, 28);
        connect(m_pill, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    } else {
        m_indicator
            = new VantroHUDIndicator(m_presentation.visualState, audioLevel, reduceMotion, false, this);
        // Both shapes end at the same right edge: 281 + 58 and 317 + 22 are each 339, or 21 from
        // the card's edge.
        switch (m_indicator->kind()) {
        case VantroHUDIndicator::Kind::bars:
            m_indicator->setGeometry(
                281, m_presentation.visualState == OverlayVisualState::listening ? 24 : 23, 58, 32);
            break;
        default:
            m_indicator->setGeometry(317, 28, 22, 22);
            break;
        }
    }
}

bool DictationOverlayView::shiftsLeft() const
{
    return m_presentation.visualState == OverlayVisualState::cancelled || m_hasAction;
}

QRectF DictationOverlayView::statusDotRect() const
{
    // The dot shifts together with the text, so the gap stays 7: 89 - (76 + 6) and 90 - (77 + 6).
    return shiftsLeft() ? QRectF(76, 27, 6, 6) : QRectF(77, 28, 6, 6);
}

void DictationOverlayView::setAudioLevel(std::optional<double> audioLevel)
{
    // A card with an action pill has no indicator, and the level is then ignored.
    if (m_indicator != nullptr)
        m_indicator->setAudioLevel(audioLevel);
}

void DictationOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, cardSize.width(), cardSize.height());
    QPainterPath shape;
    shape.addRoundedRect(card, 18, 18);
    QLinearGradient gradient(card.topLeft(), card.topRight());
    gradient.setColorAt(0, HUDPalette::backgroundLeading());
    gradient.setColorAt(1, HUDPalette::backgroundTrailing());
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(HUDPalette::outline(), 1));
    painter.setBrush(Qt::NoBrush);
    // The one-pixel pen straddles its path, so the half-pixel inset keeps the outline inside the
    // card, and the radius shrinks with it from 18 to 17.5.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);

    // Saved so that the rounded clip applies to the logo alone and not to the dot drawn later.
    painter.save();
    painter.setClipPath(shape);
    ImageAsset::paint(
        painter, QStringLiteral("VantroHUDLogo"), ColorScheme::dark, QRectF(10, 12, 56, 56), true);
    painter.restore();

    const QColor status = HUDPalette::status(m_presentation.visualState);
    const QRectF dot = statusDotRect();
    painter.setPen(Qt::NoPen);
    // The rings reach 2.4, 1.6 and 0.8 beyond the dot. Each has an alpha of about 0.17, and their
    // overlap makes the glow strongest next to the dot, which is painted last on top.
    for (int ring = 3; ring >= 1; --ring) {
        QColor glow = status;
        glow.setAlphaF(0.5f / 3);
        painter.setBrush(glow);
        painter.drawEllipse(dot.adjusted(-ring * 0.8, -ring * 0.8, ring * 0.8, ring * 0.8));
    }
    painter.setBrush(status);
    painter.drawEllipse(dot);
}

} // namespace vantro
