/*
 * Sizes, places and paints a greeting for the current language. refit() runs whenever the texts
 * are applied and measures with the same font that paintEvent() draws with, so the fixed size
 * matches the drawn text.
 */
#include "UI/Controls/WelcomeLine.h"

#include "Product/ProductPresentation.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <cmath>

namespace vantro {

WelcomeLine::WelcomeLine(QWidget* parent)
    : ThemedView(parent)
{
    setObjectName(QStringLiteral("login.welcome"));
    // Clicks pass through the line to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WelcomeLine::refit()
{
    const bool english = language() == VantroLanguage::english;
    const QString whole = ProductPresentation::screenTexts(language()).welcome;
    setAccessibleName(whole);
    const QFontMetricsF metrics(VantroTheme::bodyEmphasis());
    // Rounding up and adding a pixel keeps the last glyph from being cut: an advance of 131.2
    // gives a width of 133.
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
    const ProductScreenTexts texts = ProductPresentation::screenTexts(language());
    if (language() == VantroLanguage::english) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, texts.welcome);
        return;
    }
    const QString& lead = texts.welcomeLead;
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, lead);
    painter.setPen(color(VantroTheme::Palette::warmAccent()));
    const qreal x = QFontMetricsF(VantroTheme::bodyEmphasis()).horizontalAdvance(lead);
    // The accented part is what remains of the whole text after the lead, so welcome has to begin
    // with welcomeLead. It starts where the lead's measured advance ends.
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
        texts.welcome.mid(lead.size()));
}

} // namespace vantro
