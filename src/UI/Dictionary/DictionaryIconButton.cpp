/*
 * Shows one image asset as a tinted glyph in the middle of a fixed square, fading it when the
 * button is disabled or held down.
 */
#include "UI/Dictionary/DictionaryIconButton.h"

#include "UI/Appearance.h"
#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

DictionaryIconButton::DictionaryIconButton(const QString& asset, int side, QWidget* parent)
    : ThemedButton(parent)
    , m_asset(asset)
    , m_side(side)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void DictionaryIconButton::setLabel(const QString& label)
{
    setAccessibleName(label);
    setToolTip(label);
}

void DictionaryIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled or pressed glyph fades, as a plain button's label does.
    if (!isEnabled())
        painter.setOpacity(0.4);
    else if (isDown())
        painter.setOpacity(0.6);
    // Equal margins on both axes: side 32 gives (32 - 16) / 2 = 8, side 24 gives 4.
    const qreal offset = (m_side - glyphSide) / 2.0;
    ImageAsset::paintTemplate(painter, m_asset, QRectF(offset, offset, glyphSide, glyphSide),
        Appearance::resolve(VantroTheme::Palette::secondaryText(), this));
}

} // namespace vantro
