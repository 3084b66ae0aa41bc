/*
 * Assembles the update runtime in an order set by a circular need: the coordinator must trigger a
 * checker that can only be made once the coordinator and its driver exist. The relay closes the
 * gap, as it is created first and pointed at the checker last.
 */
#include "UI/Updates/SoftwareUpdateWindowController.h"
#include "Updates/SoftwareUpdateCheckRelay.h"
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Updates/SoftwareUpdateCoordinator.h"
#include "Updates/SoftwareUpdateRuntime.h"
#include "Updates/SoftwareUpdateUserDriver.h"

namespace vantro {

std::unique_ptr<SoftwareUpdateRuntime> SoftwareUpdateRuntime::production(const QJsonObject& info,
    std::function<VantroLanguage()> languageProvider, std::function<DictationState()> dictationStateProvider,
    std::function<void()> terminateApplication, const SoftwareUpdaterFactory& makeUpdater)
{
    const std::optional<SoftwareUpdateConfiguration> configuration = SoftwareUpdateConfiguration::load(info);
    if (!configuration || !makeUpdater)
        return nullptr;

    Parts parts;
    parts.relay = std::make_shared<SoftwareUpdateCheckRelay>();
    parts.coordinator = std::make_shared<SoftwareUpdateCoordinator>(
        [weakRelay = std::weak_ptr<SoftwareUpdateCheckRelay>(parts.relay)] {
            // Until pointAt() runs below, the relay has no checker from this assembly. The weak
            // pointer keeps the coordinator from holding the relay alive.
            if (const auto relay = weakRelay.lock())
                relay->checkInBackground();
        },
        std::move(terminateApplication), dictationStateProvider);
    auto driver = std::make_unique<SoftwareUpdateUserDriver>(parts.coordinator);
    parts.checker = makeUpdater(*configuration, *driver,
        [weak = std::weak_ptr<SoftwareUpdateCoordinator>(parts.coordinator)](
            std::function<void()> continuation) {
            // With the coordinator gone the answer is false, so the relaunch is not postponed.
            const auto coordinator = weak.lock();
            return coordinator && coordinator->postponeRelaunchIfNeeded(std::move(continuation));
        });
    if (!parts.checker)
        return nullptr;
    // Moving the unique_ptr leaves the driver at the same address, so the reference given to
    // makeUpdater stays good.
    parts.driver = std::move(driver);
    parts.relay->pointAt(parts.checker);
    parts.window = std::make_unique<SoftwareUpdateWindowController>(
        parts.coordinator, std::move(languageProvider), true, [dictationStateProvider] {
            // Without a state provider, dictation counts as idle.
            return dictationStateProvider && !SoftwareUpdateCoordinator::isIdle(dictationStateProvider());
        });
    return std::make_unique<SoftwareUpdateRuntime>(std::move(parts));
}

} // namespace vantro
