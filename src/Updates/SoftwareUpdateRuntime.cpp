#include "Updates/SoftwareUpdateRuntime.h"

#include "UI/Updates/SoftwareUpdateWindowController.h"
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Updates/SoftwareUpdateCoordinator.h"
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

SoftwareUpdateRuntime::SoftwareUpdateRuntime(std::shared_ptr<SoftwareUpdateCoordinator> coordinator,
    std::shared_ptr<SoftwareUpdateChecking> checker, std::vector<std::shared_ptr<void>> retainedObjects,
    RefreshLanguage refreshLanguage, Present present)
    : m_coordinator(std::move(coordinator))
    , m_checker(std::move(checker))
    , m_refreshLanguage(std::move(refreshLanguage))
    , m_present(std::move(present))
    , m_retainedObjects(std::move(retainedObjects))
{
    m_present(m_coordinator->phase());
    m_observation = QObject::connect(m_coordinator.get(), &SoftwareUpdateCoordinator::phaseChanged,
        m_coordinator.get(), [this] { m_present(m_coordinator->phase()); });
}

SoftwareUpdateRuntime::~SoftwareUpdateRuntime()
{
    QObject::disconnect(m_observation);
}

bool SoftwareUpdateRuntime::blocksNewDictation() const
{
    return m_coordinator->blocksNewDictation();
}

void SoftwareUpdateRuntime::prepareForLaunch(const DictationState& state)
{
    m_coordinator->updateDictationState(state);
    if (m_didPrepareForLaunch)
        return;
    m_didPrepareForLaunch = true;
    if (m_checker->start())
        m_checker->checkInBackground();
}

void SoftwareUpdateRuntime::updateDictationState(const DictationState& state)
{
    m_coordinator->updateDictationState(state);
}

void SoftwareUpdateRuntime::updateLanguage(VantroLanguage language)
{
    if (m_lastLanguage == language)
        return;
    m_lastLanguage = language;
    m_refreshLanguage(language);
}

} // namespace vantro
