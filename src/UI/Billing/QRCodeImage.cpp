/*
 * Paints the renderer's bitmap for the stored payload and keeps no copy of it, so naming the
 * widget and painting it each run the renderer again.
 */
#include "UI/Billing/QRCodeImage.h"

#include "Billing/PaymentPresentation.h"

#include "UI/Billing/QRCodeImageRenderer.h"

#include <QPainter>
#include <cmath>

namespace vantro {

QRCodeImage::QRCodeImage(const QString& payload, qreal size, QWidget* parent)
    : ThemedView(parent)
    , m_size(size)
{
    setObjectName(QStringLiteral("billing.payment-qr"));
    // Rounded up so that the square, painted at the exact size, is not clipped: 200.5 gives a
    // widget of 201.
    setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
    setPayload(payload);
}

void QRCodeImage::setPayload(const QString& payload)
{
    m_payload = payload;
    applyTexts();
    update();
}

bool QRCodeImage::rendersCode() const
{
    return QRCodeImageRenderer::image(m_payload, m_size).has_value();
}

void QRCodeImage::applyTexts()
{
    // Without a code the square says nothing to assistive technology.
    setAccessibleName(rendersCode() ? PaymentPresentation::dialogTexts(language()).qrCode : QString());
}

void QRCodeImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF square(0, 0, m_size, m_size);
    // Painted before the code is tried, so white is what remains when no image comes back.
    painter.fillRect(square, Qt::white);
    if (const std::optional<QImage> code = QRCodeImageRenderer::image(m_payload, m_size)) {
        // Nearest-neighbour scaling keeps every module sharp.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(square, *code);
    }
}

} // namespace vantro
