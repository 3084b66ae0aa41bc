/*
 * Paints a ring of eight spokes that turns one spoke every 100 ms, a full turn in 800 ms. The
 * timer advances m_step and asks for a repaint, and paintEvent derives each spoke's opacity from
 * that step. Showing and hiding the widget start and stop the timer, so a hidden indicator causes
 * no wakeups.
 */
#include "UI/Dictionary/DictionaryBusyIndicator.h"

#include "Dictionary/DictionarySettingsCopy.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

namespace {

constexpr int spokes = 8;
constexpr int stepMilliseconds = 100;

} // namespace

DictionaryBusyIndicator::DictionaryBusyIndicator(QWidget* parent)
    : ThemedView(parent)
{
    setFixedSize(designSize);
    m_timer.setInterval(stepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
    applyTexts();
}

void DictionaryBusyIndicator::applyTexts()
{
    setAccessibleName(DictionarySettingsCopy { language() }.surface().working);
}

void DictionaryBusyIndicator::showEvent(QShowEvent* event)
{
    m_timer.start();
    ThemedView::showEvent(event);
}

void DictionaryBusyIndicator::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    ThemedView::hideEvent(event);
}

void DictionaryBusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor spoke = color(VantroTheme::Palette::secondaryText());
    const qreal outer = width() / 2.0;
    for (int index = 0; index < spokes; ++index) {
        // The spoke at the current step is darkest; the ones behind it fade.
        const int age = (m_step - index + spokes) % spokes;
        QColor shade = spoke;
        // Alpha falls by 0.1 per step of age: age 0 gives 1.0 and age 7 gives 0.3, so no spoke
        // vanishes. At m_step 2, spoke 5 has age (2 - 5 + 8) % 8 = 5 and alpha 0.5.
        shade.setAlphaF(static_cast<float>(1.0 - 0.8 * age / spokes));
        painter.setPen(QPen(shade, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * index / spokes);
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer + 1));
        painter.restore();
    }
}

} // namespace vantro
