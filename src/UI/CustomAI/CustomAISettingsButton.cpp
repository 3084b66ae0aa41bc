#include "UI/CustomAI/CustomAISettingsButton.h"

#include "UI/Appearance.h"
#include "UI/CustomAI/CustomAISettingsPresentation.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace vantro {

CustomAISettingsButton::CustomAISettingsButton(const QString& title, bool primary, int width, QWidget* parent)
    : ThemedButton(parent)
    , m_primary(primary)
{
    setText(title);
    setFixedSize(width, 42);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

void CustomAISettingsButton::setPrimary(bool primary)
{
    m_primary = primary;
    update();
}

void CustomAISettingsButton::setAllowsWrapping(bool allowsWrapping)
{
    m_allowsWrapping = allowsWrapping;
    update();
}

void CustomAISettingsButton::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = Appearance::colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.38);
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
    const QFont base = VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 14);
    painter.setPen(textColour);

    const QStringList lines
        = m_allowsWrapping ? text().split('\n') : QStringList { QString(text()).replace('\n', ' ') };
    const qreal lineHeight = QFontMetricsF(base).height();
    qreal y = (height() - lineHeight * lines.size()) / 2;
    for (const QString& line : lines) {
        const auto runs = CustomAISettingsPresentation::apostropheSafeText(line, 14, QFont::Medium);
        qreal total = 0;
        for (const auto& run : runs)
            total += QFontMetricsF(run.font.value_or(base)).horizontalAdvance(run.text);
        qreal x = (width() - total) / 2;
        for (const auto& run : runs) {
            const QFont font = run.font.value_or(base);
            painter.setFont(font);
            painter.drawText(QPointF(x, y + QFontMetricsF(base).ascent()), run.text);
            x += QFontMetricsF(font).horizontalAdvance(run.text);
        }
        y += lineHeight;
    }
}

} // namespace vantro
