/*
 * Paints the settings button by hand: a rounded shape first, then the title run by run, since
 * apostrophes come in another font than the rest. titleWidth and paintEvent split the text in the
 * same way, so the width used for centring matches what is drawn.
 */
#include "UI/CustomAI/CustomAISettingsButton.h"

#include "UI/Appearance.h"
#include "UI/CustomAI/CustomAISettingsPresentation.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

CustomAISettingsButton::CustomAISettingsButton(const QString& title, bool primary, int width, QWidget* parent)
    : ThemedButton(parent)
    , m_primary(primary)
{
    setText(title);
    setFixedSize(width, 42);
    setCursor(Qt::PointingHandCursor);
    // setText leaves this name alone, so whoever changes the title later has to set the name again
    // too.
    setAccessibleName(title);
}

void CustomAISettingsButton::setPrimary(bool primary)
{
    m_primary = primary;
    update();
}

namespace {

QFont titleFont() { return VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 14); }

} // namespace

qreal CustomAISettingsButton::titleWidth() const
{
    qreal total = 0;
    for (const auto& run : CustomAISettingsPresentation::apostropheSafeText(text(), 14, QFont::Medium))
        total += QFontMetricsF(run.font.value_or(titleFont())).horizontalAdvance(run.text);
    return total;
}

void CustomAISettingsButton::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = Appearance::colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.38);
    // The half-pixel inset puts the 1-wide border on whole pixels: at height 42 the outline runs
    // from 0.5 to 41.5 and its stroke fills rows 0 and 41.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 11, 11);
    const auto& palette = VantroTheme::Palette::inverseSurface();
    painter.fillPath(shape, (m_primary ? palette : VantroTheme::Palette::raised()).resolve(scheme));
    if (!m_primary) {
        painter.setPen(QPen(VantroTheme::Palette::border().resolve(scheme), 1));
        painter.drawPath(shape);
    }
    const QColor textColour
        = (m_primary ? VantroTheme::Palette::inverseText() : VantroTheme::Palette::primaryText())
              .resolve(scheme);
    const QFont base = titleFont();
    painter.setPen(textColour);
    // One line, centred.
    const qreal y = (height() - QFontMetricsF(base).height()) / 2;
    // A 28-wide title in an 88-wide button starts at 30; one wider than the button starts below
    // zero and is cut at both ends.
    qreal x = (width() - titleWidth()) / 2;
    for (const auto& run : CustomAISettingsPresentation::apostropheSafeText(text(), 14, QFont::Medium)) {
        const QFont font = run.font.value_or(base);
        painter.setFont(font);
        // drawText takes the baseline, and the base font's ascent serves for each run, so an
        // apostrophe in the other font stays level with its neighbours.
        painter.drawText(QPointF(x, y + QFontMetricsF(base).ascent()), run.text);
        x += QFontMetricsF(font).horizontalAdvance(run.text);
    }
}

} // namespace vantro
