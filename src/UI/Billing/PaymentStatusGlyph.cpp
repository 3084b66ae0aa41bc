/*
 * Draws a tinted disc with a turning arc or a symbol on it, driven by two animations that only
 * supply numbers. setContent() chooses what is shown, each animation step asks for a repaint, and
 * paintEvent() reads the current angle or scale. Turning is started and stopped in updateSpinner()
 * alone, which runs whenever content or visibility changes.
 */
#include "UI/Billing/PaymentStatusGlyph.h"

#include "UI/ImageAsset.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vantro {

namespace {

constexpr qreal circleSide = 72;
constexpr qreal symbolSide = 30;
const QString arrows = QStringLiteral("ArrowTriangleCirclepath");

} // namespace

PaymentStatusGlyph::PaymentStatusGlyph(QWidget* parent)
    : ThemedView(parent)
    , m_spin(new QVariantAnimation(this))
    , m_bounce(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("billing.payment-glyph"));
    setFixedSize(200, 200);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    // Loops until stopped. 0 and 360 degrees look the same, so the turn has no visible seam.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_bounce->setDuration(360);
    m_bounce->setKeyValueAt(0, 1.0);
    m_bounce->setKeyValueAt(0.4, 1.22);
    m_bounce->setKeyValueAt(1, 1.0);
    // The easing bends the whole run, so the peak at key 0.4 comes after about 81 of the 360 ms,
    // not 144. The 30-point symbol then measures 36.6.
    m_bounce->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_bounce, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void PaymentStatusGlyph::setContent(const QString& symbol, const ThemeColor& accent, bool reduceMotion)
{
    m_symbol = symbol;
    m_accent = accent;
    m_reduceMotion = reduceMotion;
    if (reduceMotion)
        m_bounce->stop();
    updateSpinner();
    update();
}

void PaymentStatusGlyph::bounce()
{
    if (m_reduceMotion || m_symbol.isEmpty())
        return;
    // start() does nothing on a running animation, so stopping first lets a second call begin the
    // bounce again.
    m_bounce->stop();
    m_bounce->start();
}

bool PaymentStatusGlyph::isBouncing() const
{
    return m_bounce->state() == QAbstractAnimation::Running;
}

QString PaymentStatusGlyph::drawnSymbol() const
{
    if (!m_symbol.isEmpty())
        return m_symbol;
    return m_reduceMotion ? arrows : QString();
}

void PaymentStatusGlyph::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    updateSpinner();
}

void PaymentStatusGlyph::hideEvent(QHideEvent* event)
{
    ThemedView::hideEvent(event);
    updateSpinner();
}

void PaymentStatusGlyph::updateSpinner()
{
    // The spinner turns only while it can be seen.
    if (showsSpinner() && isVisible()) {
        if (m_spin->state() != QAbstractAnimation::Running)
            m_spin->start();
    } else {
        m_spin->stop();
    }
}

void PaymentStatusGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = color(m_accent);
    // Centred across but flush with the top: in the 200-point widget the circle spans x 64 to 136
    // and y 0 to 72.
    const QRectF circle((width() - circleSide) / 2, 0, circleSide, circleSide);
    QColor soft = accent;
    soft.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(soft);
    painter.drawEllipse(circle);

    if (showsSpinner()) {
        const qreal angle = m_spin->currentValue().toReal();
        // With the origin at the circle's centre, the arc turns in place.
        painter.translate(circle.center());
        painter.rotate(angle);
        QPen pen(accent, 3.2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree; 270 of them leave a quarter open.
        painter.drawArc(QRectF(-14, -14, 28, 28), 0, 270 * 16);
        return;
    }
    // A stopped animation keeps its last value, so a bounce cut short would otherwise leave the
    // symbol enlarged.
    const qreal scale
        = m_bounce->state() == QAbstractAnimation::Running ? m_bounce->currentValue().toReal() : 1.0;
    const qreal side = symbolSide * scale;
    ImageAsset::paintTemplate(painter, drawnSymbol(),
        QRectF(circle.center().x() - side / 2, circle.center().y() - side / 2, side, side), accent);
}

} // namespace vantro
