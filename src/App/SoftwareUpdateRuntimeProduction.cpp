#include "UI/Updates/SoftwareUpdateWindowController.h"
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Updates/SoftwareUpdateCoordinator.h"
#include "Updates/SoftwareUpdateRuntime.h"
#include "Updates/SoftwareUpdateUserDriver.h"

namespace vantro {
namespace {

// The coordinator's retry needs the checker, which needs the updater, which needs the driver,
// which needs the coordinator: the relay is made first and pointed at the checker later.
struct CheckRelay {
    std::weak_ptr<SoftwareUpdateChecking> checker;
};

} // namespace

std::unique_ptr<SoftwareUpdateRuntime> SoftwareUpdateRuntime::production(const QJsonObject& info,
    std::function<VantroLanguage()> languageProvider, std::function<DictationState()> dictationStateProvider,
    std::function<void()> terminateApplication, std::int64_t currentBuild,
    const SoftwareUpdaterFactory& makeUpdater)
{
    const std::optional<SoftwareUpdateConfiguration> configuration = SoftwareUpdateConfiguration::load(info);
    if (!configuration || !makeUpdater)
        return nullptr;

    auto relay = std::make_shared<CheckRelay>();
    auto coordinator = std::make_shared<SoftwareUpdateCoordinator>(
        [weakRelay = std::weak_ptr<CheckRelay>(relay)] {
            if (const auto relay = weakRelay.lock()) {
                if (const auto checker = relay->checker.lock())
                    checker->checkInBackground();
            }
        },
        std::move(terminateApplication), dictationStateProvider, currentBuild);
    auto driver = std::make_shared<SoftwareUpdateUserDriver>(coordinator);
    std::shared_ptr<SoftwareUpdateChecking> checker = makeUpdater(*configuration, *driver,
        [weak = std::weak_ptr<SoftwareUpdateCoordinator>(coordinator)](std::function<void()> continuation) {
            const auto coordinator = weak.lock();
            return coordinator && coordinator->postponeRelaunchIfNeeded(std::move(continuation));
        });
    if (!checker)
        return nullptr;
    relay->checker = checker;

    auto window = std::make_shared<SoftwareUpdateWindowController>(
        coordinator, languageProvider, true, [dictationStateProvider] {
            return dictationStateProvider && !SoftwareUpdateCoordinator::isIdle(dictationStateProvider());
        });
    const std::weak_ptr<SoftwareUpdateWindowController> weakWindow = window;
    return std::make_unique<SoftwareUpdateRuntime>(
        coordinator, checker, std::vector<std::shared_ptr<void>> { driver, checker, relay, window },
        [weakWindow](VantroLanguage language) {
            if (const auto window = weakWindow.lock())
                window->refreshLanguage(language);
        },
        [weakWindow](const std::optional<SoftwareUpdatePhase>& phase) {
            if (const auto window = weakWindow.lock())
                window->present(phase);
        });
}

} // namespace vantro
