#pragma once

#include "Billing/BillingAmountParts.h"
#include "UI/ThemedView.h"

namespace vantro {

// A price in one row: the currency prefix, the number and an optional period, each in its own
// size, sharing one baseline, shrinking together when the row is too narrow. For
// accessibility it is one element named by the three parts joined without separators.
class BillingPriceLabel final : public ThemedView {
    Q_OBJECT

public:
    struct Style {
        qreal prefixSize;
        qreal valueSize;
        QFont::Weight valueWeight;
        qreal periodSize;
        Qt::Alignment alignment; // left or right
    };

    BillingPriceLabel(Style style, QWidget* parent);

    void setPrice(const BillingAmountParts& parts, const QString& period = QString());
    const BillingAmountParts& parts() const { return m_parts; }
    const QString& period() const { return m_period; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    BillingAmountParts m_parts;
    QString m_period;
};

} // namespace vantro
