/*
 * Paints a fixed-size rounded button itself, choosing palette colours by kind. They are resolved
 * at each paint, so a change of appearance needs no more than a repaint.
 */
#include "UI/DiagnosticReportButton.h"

#include "UI/Appearance.h"
#include "UI/DiagnosticReportPalette.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

DiagnosticReportButton::DiagnosticReportButton(Kind kind, QString title, int width, QWidget* parent)
    : ThemedButton(parent)
    , m_kind(kind)
{
    setText(title);
    setAccessibleName(title);
    setFixedSize(width, 44);
    setFont(VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 14));
    setCursor(Qt::PointingHandCursor);
}

void DiagnosticReportButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so fill, border and text fade together.
    painter.setOpacity(drawnOpacity());
    const bool primary = m_kind == Kind::primary;
    // A pen of width 1 is centred on its path, so the half-pixel inset keeps the border within the
    // widget: at height 44 the path runs from 0.5 to 43.5 and the stroke from 0 to 44.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 11, 11);
    painter.fillPath(shape,
        Appearance::resolve(
            primary ? DiagnosticReportPalette::inverseSurface() : DiagnosticReportPalette::surface(), this));
    if (!primary) {
        painter.setPen(QPen(Appearance::resolve(DiagnosticReportPalette::border(), this), 1));
        painter.drawPath(shape);
    }
    painter.setPen(Appearance::resolve(
        primary ? DiagnosticReportPalette::onInverse() : DiagnosticReportPalette::primary(), this));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace vantro
