/*
 * Finds SVG artwork in the resources and paints it, either in its own colours or as a
 * single-colour shape. Both paint functions resolve the file through path(), load it anew on each
 * call and return false without drawing when it is missing or invalid.
 */
#include "UI/ImageAsset.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace vantro {

namespace {

    QRectF fitted(const QSizeF& size, const QRectF& target)
    {
        // An SVG without a usable size has no aspect ratio to keep, so it fills the target.
        if (size.isEmpty())
            return target;
        // A 100 x 50 image in a 40 x 40 target becomes 40 x 20, centred with 10 free above and
        // below.
        const QSizeF scaled = size.scaled(target.size(), Qt::KeepAspectRatio);
        return QRectF(target.center().x() - scaled.width() / 2, target.center().y() - scaled.height() / 2,
            scaled.width(), scaled.height());
    }

} // namespace

QString ImageAsset::path(const QString& name, ColorScheme scheme)
{
    if (scheme == ColorScheme::dark) {
        const QString dark = QStringLiteral(":/artwork/%1-dark.svg").arg(name);
        // Not each asset needs a dark variant; without one the plain file is used.
        if (QFile::exists(dark))
            return dark;
    }
    const QString plain = QStringLiteral(":/artwork/%1.svg").arg(name);
    return QFile::exists(plain) ? plain : QString();
}

bool ImageAsset::paint(
    QPainter& painter, const QString& name, ColorScheme scheme, const QRectF& target, bool keepAspectRatio)
{
    const QString file = path(name, scheme);
    if (file.isEmpty())
        return false;
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return false;
    renderer.render(&painter, keepAspectRatio ? fitted(renderer.viewBoxF().size(), target) : target);
    return true;
}

bool ImageAsset::paintTemplate(QPainter& painter, const QString& name, const QRectF& target, const QColor& tint)
{
    // The tint replaces the artwork's colours, so the light scheme is enough for any appearance.
    const QString file = path(name, ColorScheme::light);
    if (file.isEmpty())
        return false;
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return false;
    const QRectF area = fitted(renderer.viewBoxF().size(), target);
    // Render the shape at device resolution, then keep its coverage and replace its colour.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // Rounding up keeps a partly covered last pixel: 18 wide at ratio 1.25 is 22.5, so 23 pixels.
    QImage shape(QSize(static_cast<int>(std::ceil(area.width() * ratio)), static_cast<int>(std::ceil(area.height() * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    if (shape.isNull())
        return false;
    // With the ratio set, the painter below works in logical units, the same as area.
    shape.setDevicePixelRatio(ratio);
    shape.fill(Qt::transparent);
    {
        QPainter shapePainter(&shape);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&shapePainter, QRectF(QPointF(0, 0), area.size()));
        // SourceIn keeps the tint only where the shape has already been drawn, scaled by its
        // coverage, so soft edges stay soft.
        shapePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shapePainter.fillRect(QRectF(QPointF(0, 0), area.size()), tint);
    }
    painter.drawImage(area.topLeft(), shape);
    return true;
}

} // namespace vantro
