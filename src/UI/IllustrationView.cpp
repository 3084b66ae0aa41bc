/*
 * Paints a named image asset into a view of fixed size. The asset is looked up by name and colour
 * scheme at each paint, so setAsset() only stores the name, sets the size and schedules a repaint.
 */
#include "UI/IllustrationView.h"

#include "UI/ImageAsset.h"

#include <QPainter>

namespace vantro {

IllustrationView::IllustrationView(const QString& asset, QSize frame, QWidget* parent)
    : ThemedView(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAsset(asset, frame);
}

void IllustrationView::setAsset(const QString& asset, QSize frame)
{
    m_asset = asset;
    setFixedSize(frame);
    update();
}

void IllustrationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ImageAsset::paint(painter, m_asset, colorScheme(), rect(), true);
}

} // namespace vantro
