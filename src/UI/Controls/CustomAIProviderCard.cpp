/*
 * Draws a provider card whose look comes from two places that the owner keeps in step. The
 * outline, opacity and texts are read from the public fields at paint time, while the shadow is a
 * graphics effect switched through setHighlighted(). Changing a field does not schedule a repaint
 * by itself.
 */
#include "UI/Controls/CustomAIProviderCard.h"

#include "UI/CustomAI/CustomAISettingsPresentation.h"
#include "UI/FittedText.h"
#include "UI/ImageAsset.h"
#include "UI/Shadow.h"
#include "UI/VantroTheme.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

CustomAIProviderCard::CustomAIProviderCard(QString rawID, QWidget* parent)
    : ThemedButton(parent)
    , providerID(std::move(rawID))
{
    setFixedSize(204, 64);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("custom-ai.card.") + providerID);
    // The lift of the card in use; shown only while it is selected and custom AI is on.
    applyVantroShadow(this, 0.1, 3, QPointF(0, 2));
    // The highlight methods use graphicsEffect() without a null check, so the shadow has to be
    // installed before either is called.
    graphicsEffect()->setEnabled(false);
}

void CustomAIProviderCard::setHighlighted(bool highlighted)
{
    if (graphicsEffect()->isEnabled() != highlighted)
        graphicsEffect()->setEnabled(highlighted);
}

bool CustomAIProviderCard::isHighlighted() const
{
    // The effect's own enabled state is the record of the highlight, so no second flag can drift
    // from it.
    return graphicsEffect()->isEnabled();
}

void CustomAIProviderCard::paintEvent(QPaintEvent*)
{
    const auto face = [](QFont::Weight weight, int size) {
        return VantroTheme::font(VantroTheme::postScriptName(weight), size);
    };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(active ? 1.0 : 0.5);
    const bool highlighted = selected && active;
    QPainterPath shape;
    // With the path inset by 1, the 1.5-wide outline reaches 0.75 beyond it and still fits inside
    // the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    painter.fillPath(shape, color(VantroTheme::Palette::raised()));
    painter.setPen(highlighted ? QPen(color(VantroTheme::Palette::warmAccent()), 1.5)
                               : QPen(color(VantroTheme::Palette::border()), 1));
    painter.drawPath(shape);
    QPainterPath logo;
    logo.addRoundedRect(QRectF(10, 12, 40, 40), 10, 10);
    painter.fillPath(logo, color(VantroTheme::Palette::canvas()));
    // A provider without a logo asset keeps the empty box. The 24-pixel logo is centred in the
    // 40-pixel box, 8 in from each side.
    if (const auto asset = CustomAISettingsPresentation::logoAsset(providerID))
        ImageAsset::paintTemplate(
            painter, *asset, QRectF(18, 20, 24, 24), color(VantroTheme::Palette::secondaryText()));
    painter.setPen(color(VantroTheme::Palette::primaryText()));
    painter.setFont(face(QFont::Medium, 13));
    painter.drawText(QRectF(62, 12, 132, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setPen(
        color(configured ? VantroTheme::Palette::success() : VantroTheme::Palette::secondaryText()));
    // A long model name makes the line a little smaller before anything is cut.
    const FittedText line = FittedText::fit(status, face(QFont::Normal, 11), 132, 1, 0.82);
    painter.setFont(line.font);
    // value(0) gives an empty string if the fit returned no lines.
    painter.drawText(QRectF(62, 34, 132, 18), Qt::AlignLeft | Qt::AlignVCenter, line.lines.value(0));
}

} // namespace vantro
