#include "UI/Controls/WelcomeLine.h"

#include "UI/VantroTheme.h"

#include <QPainter>
#include <cmath>

namespace vantro {

WelcomeLine::WelcomeLine(QWidget* parent)
    : ThemedView(parent)
{
    setObjectName(QStringLiteral("login.welcome"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WelcomeLine::refit()
{
    const bool english = language() == VantroLanguage::english;
    const QString whole = english ? QStringLiteral("Welcome to Vantro") : QStringLiteral("欢迎使用 Vantro");
    setAccessibleName(whole);
    const QFontMetricsF metrics(VantroTheme::bodyEmphasis());
    setFixedSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(whole))) + 1,
        static_cast<int>(std::ceil(metrics.height())));
    move(english ? 295 : 296, 146);
    update();
}

void WelcomeLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(VantroTheme::bodyEmphasis());
    painter.setPen(color(VantroTheme::Palette::secondaryText()));
    if (language() == VantroLanguage::english) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Welcome to Vantro"));
        return;
    }
    const QString lead = QStringLiteral("欢迎使用 ");
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, lead);
    painter.setPen(color(VantroTheme::Palette::warmAccent()));
    const qreal x = QFontMetricsF(VantroTheme::bodyEmphasis()).horizontalAdvance(lead);
    painter.drawText(
        QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantro"));
}

} // namespace vantro
