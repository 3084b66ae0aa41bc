#pragma once

#include "UI/ColorScheme.h"

#include <QString>

class QPainter;
class QRectF;
class QColor;

namespace vantro {

// The application's image assets: our own SVG artwork at ":/artwork/<name>.svg", with an optional
// dark-appearance variant "<name>-dark.svg" that is chosen for a dark scheme, the way an asset
// catalogue picks a variant (views never switch images themselves).
class ImageAsset {
public:
    ImageAsset() = delete;

    // The resource path of the asset for the scheme; empty when no such asset exists.
    static QString path(const QString& name, ColorScheme scheme);

    // Draws the asset into target. keepAspectRatio fits it centred; otherwise it is stretched.
    static bool paint(QPainter& painter, const QString& name, ColorScheme scheme, const QRectF& target,
        bool keepAspectRatio);

    // Draws the asset as a template: only its shape is used, filled with tint.
    static bool paintTemplate(QPainter& painter, const QString& name, const QRectF& target, const QColor& tint);
};

} // namespace vantro
