#pragma once

#include <QCoro/QCoroTask>
#include <QUuid>

#include <optional>

namespace vantro {

// Remembers the installation identifier whose fresh start was carried out last.
class ProductInstallReceiptConsuming {
public:
    virtual ~ProductInstallReceiptConsuming() = default;

    // None when nothing (or nothing readable as an identifier) is recorded.
    virtual QCoro::Task<std::optional<QUuid>> lastConsumedIdentifier() = 0;
    virtual QCoro::Task<> markConsumed(QUuid identifier) = 0;
};

} // namespace vantro
