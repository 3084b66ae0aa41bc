#pragma once

#include "Installation/ProductInstallationPreparing.h"
#include "Support/SharedTask.h"

#include <memory>

namespace vantro {

class ProductInstallReceiptConsuming;
class ProductInstallReceiptReading;
class ProductLocalStateResetting;

// Decides whether this installation starts afresh: when the receipt's identifier differs from
// the one consumed last, the stored credential is deleted, the preferences cleared and the
// identifier recorded, each step only after the one before succeeded. A failure leaves the
// identifier unconsumed, so the next preparation repeats the whole sequence.
//
// Preparations are single-flight: a call while one runs joins it. Two first accesses can
// therefore never both run the fresh start, and a credential stored once the first has
// finished is never deleted by a second one still on its way. Main thread.
class ProductInstallationBootstrapper final : public ProductInstallationPreparing {
public:
    ProductInstallationBootstrapper(std::shared_ptr<const ProductInstallReceiptReading> reader,
        std::shared_ptr<ProductLocalStateResetting> resetter,
        std::shared_ptr<ProductInstallReceiptConsuming> consumer);

    // Throws whatever a step throws (the receipt's ProductInstallReceiptError first of all).
    QCoro::Task<> prepare() override;

private:
    static QCoro::Task<> run(std::shared_ptr<const ProductInstallReceiptReading> reader,
        std::shared_ptr<ProductLocalStateResetting> resetter,
        std::shared_ptr<ProductInstallReceiptConsuming> consumer);

    const std::shared_ptr<const ProductInstallReceiptReading> m_reader;
    const std::shared_ptr<ProductLocalStateResetting> m_resetter;
    const std::shared_ptr<ProductInstallReceiptConsuming> m_consumer;
    SharedTask<> m_flight;
};

} // namespace vantro
