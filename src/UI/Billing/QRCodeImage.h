#pragma once

#include "UI/ThemedView.h"

namespace vantro {

// A payment link as a QR code in a white square of `size`, light and dark appearance alike;
// a plain white square, hidden from accessibility, when the renderer refuses the link.
class QRCodeImage final : public ThemedView {
    Q_OBJECT

public:
    QRCodeImage(const QString& payload, qreal size, QWidget* parent = nullptr);

    void setPayload(const QString& payload);
    const QString& payload() const { return m_payload; }
    // Whether the current payload rendered (rendered anew on every call).
    bool rendersCode() const;

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_payload;
    qreal m_size;
};

} // namespace vantro
