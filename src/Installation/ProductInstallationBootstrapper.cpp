/*
 * Clears the local state once for an installation identifier that differs from the recorded one.
 * prepare() passes run() to the shared flight, and run() reads the receipt, compares identifiers
 * and does the clearing.
 */
#include "Installation/ProductInstallationBootstrapper.h"

#include "Installation/ProductInstallReceiptConsuming.h"
#include "Installation/ProductInstallReceiptReading.h"
#include "Installation/ProductLocalStateResetting.h"

namespace vantro {

ProductInstallationBootstrapper::ProductInstallationBootstrapper(
    std::shared_ptr<const ProductInstallReceiptReading> reader,
    std::shared_ptr<ProductLocalStateResetting> resetter,
    std::shared_ptr<ProductInstallReceiptConsuming> consumer)
    : m_reader(std::move(reader))
    , m_resetter(std::move(resetter))
    , m_consumer(std::move(consumer))
{
}

QCoro::Task<> ProductInstallationBootstrapper::prepare()
{
    // The flight holds its collaborators itself: it may outlive this object.
    co_await m_flight.join([reader = m_reader, resetter = m_resetter, consumer = m_consumer](
                               std::stop_token) { return run(reader, resetter, consumer); });
}

QCoro::Task<> ProductInstallationBootstrapper::run(std::shared_ptr<const ProductInstallReceiptReading> reader,
    std::shared_ptr<ProductLocalStateResetting> resetter,
    std::shared_ptr<ProductInstallReceiptConsuming> consumer)
{
    const ProductInstallReceipt receipt = reader->load();
    // The reader is an interface, so the rules are checked here again before anything is deleted.
    receipt.validate();
    const std::optional<QUuid> consumed = co_await consumer->lastConsumedIdentifier();
    // An empty optional equals no identifier, so with nothing recorded the clearing goes ahead.
    if (consumed == receipt.installationID)
        co_return;
    co_await resetter->deleteStoredCredential();
    co_await resetter->resetPreferences();
    // Recording comes last: if a step above throws, the next run repeats both, so they have to
    // bear repetition.
    co_await consumer->markConsumed(receipt.installationID);
}

} // namespace vantro
