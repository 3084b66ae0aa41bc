#include "UI/Billing/QRCodeImageRenderer.h"

#include "Billing/BillingPaymentCredential.h"
#include "UI/Billing/LibqrencodeFunctions.h"

#include <cmath>
#include <memory>

namespace vantro {

namespace {

struct QRcodeDeleter {
    const LibqrencodeFunctions* functions;
    void operator()(QRcode* code) const { functions->QRcode_free(code); }
};

constexpr int quietZoneModules = 4;

} // namespace

std::optional<QImage> QRCodeImageRenderer::image(const QString& payload, qreal size)
{
    const QString trimmed = payload.trimmed();
    if (!BillingPaymentCredential::isValidCodeURL(trimmed))
        return std::nullopt;
    // Written so that a size that is not a number fails the test too.
    if (!(size >= minimumSize && size <= maximumSize))
        return std::nullopt;

    const QByteArray bytes = trimmed.toUtf8();
    // A lone surrogate would be replaced on the way to UTF-8: refuse rather than encode
    // something other than the payload.
    if (QString::fromUtf8(bytes) != trimmed)
        return std::nullopt;

    const LibqrencodeFunctions* const qr = LibqrencodeFunctions::get();
    if (qr == nullptr)
        return std::nullopt;
    const std::unique_ptr<QRcode, QRcodeDeleter> code(
        qr->QRcode_encodeData(static_cast<int>(bytes.size()),
            reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        QRcodeDeleter { qr });
    if (!code || code->width < 1)
        return std::nullopt;

    const int side = static_cast<int>(std::round(size));
    const int width = code->width;
    const int scale = side / (width + 2 * quietZoneModules);
    if (scale < 1)
        return std::nullopt;

    QImage bitmap(side, side, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::white);
    const int extent = scale * width;
    const int origin = (side - extent) / 2;
    const QRgb dark = qRgb(0, 0, 0);
    for (int row = 0; row < width; ++row) {
        for (int column = 0; column < width; ++column) {
            // Bit 0 of each module byte is set for a dark module.
            if ((code->data[row * width + column] & 1) == 0)
                continue;
            for (int y = 0; y < scale; ++y) {
                auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(origin + row * scale + y));
                for (int x = 0; x < scale; ++x)
                    line[origin + column * scale + x] = dark;
            }
        }
    }
    return bitmap;
}

} // namespace vantro
