#pragma once

#include <QString>
#include <QtGlobal>

namespace vantro {

// The one product the cloud service sells, with its price in minor units (fen) and the
// dictation time one purchase adds, in milliseconds.
struct BillingOffer {
    QString productID;
    QString displayName;
    qint64 amountMinorUnits = 0;
    QString currency;
    qint64 includedDurationMilliseconds = 0;
    bool purchasable = false;

    bool operator==(const BillingOffer&) const = default;
};

} // namespace vantro
