#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace vantro {

// Draws a payment link as a square QR code: error correction M, every module an integer
// number of pixels, at least four modules of white on each side, the symbol centred on white.
// Refuses (no image) a payload that is not an acceptable payment link once trimmed, a side
// below 64 or not finite, and any step that fails. Stateless; every call renders anew.
class QRCodeImageRenderer {
public:
    QRCodeImageRenderer() = delete;

    static constexpr qreal minimumSize = 64;
    // Larger bitmaps are refused rather than allocated (the dialog asks for 200).
    static constexpr qreal maximumSize = 8192;

    // A bitmap of `size` rounded to whole pixels (halves away from zero) on each side, meant to
    // be shown in a `size` × `size` square without smoothing.
    static std::optional<QImage> image(const QString& payload, qreal size);
};

} // namespace vantro
