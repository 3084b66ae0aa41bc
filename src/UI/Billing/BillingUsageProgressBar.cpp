/*
 * Shows a fraction as a small rounded bar and as a percentage for accessibility. setProgress()
 * stores the value as given, refreshes the accessible description and requests a repaint; the fill
 * width is derived from it on demand.
 */
#include "UI/Billing/BillingUsageProgressBar.h"

#include "Billing/MembershipPresentation.h"

#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

BillingUsageProgressBar::BillingUsageProgressBar(QWidget* parent)
    : ThemedView(parent)
{
    setObjectName(QStringLiteral("billing.usage-progress"));
    setFixedSize(152, 6);
    applyTexts();
}

void BillingUsageProgressBar::setProgress(double progress)
{
    m_progress = progress;
    // The accessible description contains the percentage, so it has to follow each new value.
    applyTexts();
    update();
}

qreal BillingUsageProgressBar::fillWidth() const
{
    // 0.5 gives 75, while 0.01 would give 1.5 and is raised to 6. Values above 1 are not limited
    // here, so callers pass at most 1.
    return m_progress > 0 ? std::max(150 * m_progress, 6.0) : 0;
}

void BillingUsageProgressBar::applyTexts()
{
    setAccessibleName(MembershipPresentation::screenTexts(language()).usageRemaining);
    // The whole percent, truncated: 0.4259 reads 42%.
    setAccessibleDescription(QString::number(static_cast<int>(m_progress * 100)) + u'%');
}

void BillingUsageProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 3, 3);
    painter.fillPath(track, color(VantroTheme::Palette::border()));
    if (const qreal fill = fillWidth(); fill > 0) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(1, 0, fill, 6), 3, 3);
        painter.fillPath(bar, color(VantroTheme::Palette::warmAccent()));
    }
}

} // namespace vantro
