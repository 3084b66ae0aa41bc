#pragma once

#include "Updates/ProductUpdateLifecycle.h"
#include "Updates/SoftwareUpdateChecking.h"
#include "Updates/SoftwareUpdatePhase.h"

#include <QJsonObject>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class SoftwareUpdateCoordinator;
class SoftwareUpdateUserDriver;

// The update subsystem put together: configuration, coordinator, user driver, updater and
// window. A build without a valid update configuration gets none of it: no updater, no window,
// no check, and dictation is never blocked by an update.
class SoftwareUpdateRuntime final : public ProductUpdateLifecycle {
public:
    using Present = std::function<void(const std::optional<SoftwareUpdatePhase>&)>;
    using RefreshLanguage = std::function<void(VantroLanguage)>;

    // The production runtime with its window; nothing without a valid update configuration or
    // an updater. Put together by the composition root, which alone sees the window.
    static std::unique_ptr<SoftwareUpdateRuntime> production(const QJsonObject& info,
        std::function<VantroLanguage()> languageProvider,
        std::function<DictationState()> dictationStateProvider, std::function<void()> terminateApplication,
        std::int64_t currentBuild, const SoftwareUpdaterFactory& makeUpdater);

    SoftwareUpdateRuntime(std::shared_ptr<SoftwareUpdateCoordinator> coordinator,
        std::shared_ptr<SoftwareUpdateChecking> checker, std::vector<std::shared_ptr<void>> retainedObjects,
        RefreshLanguage refreshLanguage, Present present);
    ~SoftwareUpdateRuntime() override;

    bool blocksNewDictation() const override;
    void prepareForLaunch(const DictationState& state) override;
    void updateDictationState(const DictationState& state) override;
    void updateLanguage(VantroLanguage language) override;

    const std::shared_ptr<SoftwareUpdateCoordinator>& coordinator() const { return m_coordinator; }

private:
    std::shared_ptr<SoftwareUpdateCoordinator> m_coordinator;
    std::shared_ptr<SoftwareUpdateChecking> m_checker;
    RefreshLanguage m_refreshLanguage;
    Present m_present;
    std::optional<VantroLanguage> m_lastLanguage;
    std::vector<std::shared_ptr<void>> m_retainedObjects;
    QMetaObject::Connection m_observation;
    bool m_didPrepareForLaunch = false;
};

} // namespace vantro
