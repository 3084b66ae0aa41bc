#pragma once

#include "Installation/ProductInstallReceipt.h"

namespace vantro {

// Where the installation's receipt comes from.
class ProductInstallReceiptReading {
public:
    virtual ~ProductInstallReceiptReading() = default;

    // The receipt with the identifier of this installation; throws ProductInstallReceiptError.
    virtual ProductInstallReceipt load() const = 0;
};

} // namespace vantro
