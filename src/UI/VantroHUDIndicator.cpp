/*
 * Turns a visual state and an audio level into bar heights or a badge and paints the result.
 * targetHeights gives where the bars should stand, m_shown where they are drawn now, and m_from
 * where the current transition began. A new level either sets m_shown to the target at once or
 * restarts a short animation that blends from m_from to it. The state is fixed at construction, so
 * the choice between bars and badge never changes afterwards.
 */
#include "UI/VantroHUDIndicator.h"

#include "Audio/VantroHUDWaveform.h"
#include "UI/HUDPalette.h"
#include "UI/ImageAsset.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vantro {

namespace {

constexpr double barWidth = 2;

QList<double> listOf(std::initializer_list<double> values)
{
    return QList<double>(values);
}

} // namespace

VantroHUDIndicator::VantroHUDIndicator(OverlayVisualState state, std::optional<double> audioLevel,
    bool reduceMotion, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_audioLevel(audioLevel)
    , m_reduceMotion(reduceMotion)
    , m_compact(compact)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shown = targetHeights();
    // Only the listening heights depend on the level, so other states need no animation. With
    // reduced motion the pointer also stays null, and setAudioLevel then jumps straight to the
    // target.
    if (m_state == OverlayVisualState::listening && !m_reduceMotion) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(50);
        m_animation->setEasingCurve(QEasingCurve::OutQuad);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const double progress = value.toDouble();
            const QList<double> target = targetHeights();
            // Relies on m_from having been filled before the start, as setAudioLevel does.
            // Example: halfway through the 50 ms OutQuad gives 0.75, so a bar going from 4 to 12
            // is drawn at 4 + 8 * 0.75 = 10.
            for (qsizetype index = 0; index < m_shown.size() && index < target.size(); ++index)
                m_shown[index] = m_from[index] + (target[index] - m_from[index]) * progress;
            update();
        });
    }
}

void VantroHUDIndicator::setAudioLevel(std::optional<double> audioLevel)
{
    if (audioLevel == m_audioLevel)
        return;
    m_audioLevel = audioLevel;
    if (m_animation != nullptr) {
        // The transition starts from the heights on screen, so a level arriving in mid-animation
        // causes no jump. The stop is needed because start() does nothing on an animation that is
        // already running.
        m_from = m_shown;
        m_animation->stop();
        m_animation->start();
    } else {
        m_shown = targetHeights();
    }
    update();
}

bool VantroHUDIndicator::isAnimating() const
{
    return m_animation != nullptr && m_animation->state() == QAbstractAnimation::Running;
}

VantroHUDIndicator::Kind VantroHUDIndicator::kind() const
{
    switch (m_state) {
    case OverlayVisualState::completed:
        return Kind::completedBadge;
    case OverlayVisualState::failed:
    case OverlayVisualState::unavailable:
        return Kind::failedBadge;
    case OverlayVisualState::cancelled:
        return Kind::none;
    // A state that falls through to bars but has no shape in heights() gets an empty list, and
    // paintBars then draws nothing.
    default:
        return Kind::bars;
    }
}

QList<double> VantroHUDIndicator::heights(
    OverlayVisualState state, std::optional<double> audioLevel, bool reduceMotion)
{
    switch (state) {
    case OverlayVisualState::listening: {
        const VantroHUDWaveform::Heights wave = VantroHUDWaveform::heights(audioLevel, reduceMotion);
        return QList<double>(wave.begin(), wave.end());
    }
    case OverlayVisualState::starting:
        return listOf({ 4, 8, 6, 10, 7, 9, 5, 8, 4 });
    case OverlayVisualState::finalizing:
    case OverlayVisualState::organizing:
        return listOf({ 6, 10, 8, 14, 10, 12, 8, 10, 6 });
    case OverlayVisualState::inserting:
    case OverlayVisualState::resultFallback:
        return listOf({ 4, 7, 5, 9, 6, 8, 5, 7, 4 });
    default:
        return {};
    }
}

QList<double> VantroHUDIndicator::displayedHeights(const QList<double>& heights, bool compact)
{
    // Index 8 is read below, so a list of eight or fewer is returned whole. Example: the starting
    // shape 4, 8, 6, 10, 7, 9, 5, 8, 4 becomes 4, 6, 10, 9, 5, 4, which keeps both ends and the
    // peak.
    if (!compact || heights.size() <= 8)
        return heights;
    QList<double> kept;
    for (qsizetype index : { 0, 2, 3, 5, 6, 8 })
        kept.append(heights[index]);
    return kept;
}

QList<double> VantroHUDIndicator::targetHeights() const
{
    if (kind() != Kind::bars)
        return {};
    return displayedHeights(heights(m_state, m_audioLevel, m_reduceMotion), m_compact);
}

double VantroHUDIndicator::barOpacity() const
{
    switch (m_state) {
    case OverlayVisualState::listening:
        return 1.0;
    case OverlayVisualState::starting:
        return 0.58;
    case OverlayVisualState::finalizing:
    case OverlayVisualState::organizing:
        return 0.68;
    default:
        return 0.55;
    }
}

void VantroHUDIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (kind()) {
    case Kind::bars:
        paintBars(painter);
        break;
    case Kind::completedBadge:
        paintBadge(painter, true);
        break;
    case Kind::failedBadge:
        paintBadge(painter, false);
        break;
    case Kind::none:
        break;
    }
}

void VantroHUDIndicator::paintBars(QPainter& painter)
{
    if (m_shown.isEmpty())
        return;
    // There is one gap fewer than there are bars. Nine bars at spacing 5 take 18 + 40 = 58, six
    // compact ones at spacing 4 take 12 + 20 = 32; the row is centred in the widget.
    const double rowWidth = m_shown.size() * barWidth + (m_shown.size() - 1) * barSpacing();
    double x = (width() - rowWidth) / 2;
    QColor colour = HUDPalette::bar();
    colour.setAlphaF(static_cast<float>(barOpacity()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (double height : m_shown) {
        // Centred vertically, so a bar grows up and down equally from the middle.
        painter.drawRoundedRect(QRectF(x, (this->height() - height) / 2, barWidth, height), 1, 1);
        x += barWidth + barSpacing();
    }
}

void VantroHUDIndicator::paintBadge(QPainter& painter, bool completed)
{
    // The half-point inset keeps the one-wide outline, which straddles the path, inside the
    // 22-point square.
    const QRectF circle = QRectF(QPointF(width() / 2.0 - 11, height() / 2.0 - 11), QSizeF(22, 22))
                              .adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow below the badge: a few widening translucent rings, 2 points down.
    painter.setPen(Qt::NoPen);
    // Each ring carries a third of the shadow's alpha. The rings overlap, so the shadow is densest
    // near the badge and fades outwards to 3 * 0.8 = 2.4 beyond its edge.
    for (int ring = 3; ring >= 1; --ring) {
        QColor shadow = HUDPalette::badgeShadow();
        shadow.setAlphaF(shadow.alphaF() / 3);
        painter.setBrush(shadow);
        painter.drawEllipse(
            circle.translated(0, 2).adjusted(-ring * 0.8, -ring * 0.8, ring * 0.8, ring * 0.8));
    }
    painter.setBrush(HUDPalette::badgeFill());
    painter.setPen(QPen(HUDPalette::badgeOutline(), 1));
    painter.drawEllipse(circle);
    const QPointF centre = circle.center();
    if (completed) {
        ImageAsset::paintTemplate(painter, QStringLiteral("Checkmark"),
            QRectF(centre - QPointF(4.5, 4.5), QSizeF(9, 9)), HUDPalette::completedCheckmark());
    } else {
        // The outline pen is still set from the circle and would otherwise be drawn round the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(HUDPalette::failedDot());
        painter.drawEllipse(centre, 3, 3);
    }
}

} // namespace vantro
