/*
 * Paints a fixed-size card in one pass: rounded surface and border, then the title, then the body
 * inside a clip. Title and body are set once at construction.
 */
#include "UI/Controls/CustomAIAlertCard.h"

#include "UI/Appearance.h"
#include "UI/CustomAI/CustomAISettingsPresentation.h"
#include "UI/CustomAI/CustomAITextRuns.h"
#include "UI/Shadow.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

CustomAIAlertCard::CustomAIAlertCard(QString title, QString body, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_body(std::move(body))
{
    // The position is in the parent's coordinates, so the card does not follow a change in the
    // parent's size.
    setGeometry(120, 160, 480, 240);
    setObjectName(QStringLiteral("custom-ai.alert"));
    applyVantroShadow(this, 0.16, 32, QPointF(0, 16));
}

void CustomAIAlertCard::paintEvent(QPaintEvent*)
{
    const auto face = [](QFont::Weight weight, int size) {
        return VantroTheme::font(VantroTheme::postScriptName(weight), size);
    };
    const ColorScheme scheme = Appearance::colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Insetting by half a pixel keeps the one-pixel border wholly inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, VantroTheme::Palette::raised().resolve(scheme));
    painter.setPen(QPen(VantroTheme::Palette::border().resolve(scheme), 1));
    painter.drawPath(shape);
    // The weight and size given to apostropheSafeText() repeat those of the face used to draw, and
    // must change together.
    paintTextRuns(painter, CustomAISettingsPresentation::apostropheSafeText(m_title, 23, QFont::Bold),
        face(QFont::Bold, 23), VantroTheme::Palette::primaryText().resolve(scheme), QRectF(27, 25, 426, 40));
    // Set only after the title is drawn, as the title lies outside this area; body text beyond it
    // is cut off.
    painter.setClipRect(QRectF(27, 79, 426, 56));
    paintTextRuns(painter, CustomAISettingsPresentation::apostropheSafeText(m_body, 14, QFont::Normal),
        face(QFont::Normal, 14), VantroTheme::Palette::secondaryText().resolve(scheme),
        QRectF(27, 79, 426, 56), Qt::AlignLeft, 4);
}

} // namespace vantro
