/*
 * Paints a themed text button of fixed size in one of three styles. The style, set at
 * construction, selects the text colour, the fill and an optional border; paintEvent() resolves
 * these on every paint and also reads the pressed and enabled states.
 */
#include "UI/Dictionary/DictionaryActionButton.h"

#include "UI/Appearance.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace vantro {

DictionaryActionButton::DictionaryActionButton(const QString& title, Style style, QWidget* parent)
    : ThemedButton(parent)
    , m_style(style)
{
    setFont(VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 14));
    setFixedSize(designSize);
    setCursor(Qt::PointingHandCursor);
    // Reachable with the Tab key, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setTitle(title);
}

void DictionaryActionButton::setTitle(const QString& title)
{
    setText(title);
    // Kept equal to the visible text, so change the title through here rather than with setText()
    // alone.
    setAccessibleName(title);
    update();
}

void DictionaryActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below, so fill, border and text fade together while pressed.
    painter.setOpacity(isDown() ? pressedOpacity : 1.0);

    QColor textColour;
    QColor fill;
    std::optional<QColor> stroke;
    switch (m_style) {
    case Style::primary:
        textColour = Appearance::resolve(VantroTheme::Palette::inverseText(), this);
        // Primary is the only style whose colours depend on the enabled state.
        fill = Appearance::resolve(
            isEnabled() ? VantroTheme::Palette::inverseSurface() : VantroTheme::Palette::fieldAction(), this);
        break;
    case Style::secondary:
        textColour = Appearance::resolve(VantroTheme::Palette::primaryText(), this);
        fill = Appearance::resolve(VantroTheme::Palette::raised(), this);
        stroke = Appearance::resolve(VantroTheme::Palette::border(), this);
        break;
    case Style::destructive:
        textColour = Appearance::resolve(VantroTheme::Palette::dictionaryDanger(), this);
        fill = Appearance::resolve(VantroTheme::Palette::raised(), this);
        stroke = Appearance::resolve(VantroTheme::Palette::dictionaryDanger(), this);
        break;
    }

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    painter.fillPath(shape, fill);
    // The border is the shape minus a copy inset by 1, so it lies wholly inside the button.
    // Reducing the inner radius by 1 as well keeps the ring evenly wide around the corners.
    if (stroke) {
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
        painter.fillPath(shape.subtracted(inner), *stroke);
    }
    painter.setPen(textColour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace vantro
