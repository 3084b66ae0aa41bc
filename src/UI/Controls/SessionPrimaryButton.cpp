#include "UI/Controls/SessionPrimaryButton.h"

#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

SessionPrimaryButton::SessionPrimaryButton(QWidget* parent)
    : CaptionButton(Style { 0, 10, 0.78 }, VantroTheme::label(), QString(), 144, 47, parent)
{
}

void SessionPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFillAndCaption(painter, color(VantroTheme::Palette::primaryControl()),
        color(VantroTheme::Palette::onPrimaryControl()));
}

} // namespace vantro
