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

class SoftwareUpdateCheckRelay;
class SoftwareUpdateCoordinator;
class SoftwareUpdatePresenting;
class SoftwareUpdateUserDriving;

// The update subsystem put together: configuration, coordinator, user driver, updater and
// window. A build without a valid update configuration gets none of it: no updater, no window,
// no check, and dictation is never blocked by an update.
class SoftwareUpdateRuntime final : public ProductUpdateLifecycle {
public:
    // What the runtime owns, in the order the parts are made; they end in the reverse order,
    // so the window goes first and the coordinator, which everything else reports to, last.
    struct Parts {
        // Lets the coordinator's Retry reach the updater made after it (may be null).
        std::shared_ptr<SoftwareUpdateCheckRelay> relay;
        std::shared_ptr<SoftwareUpdateCoordinator> coordinator;
        // Turns the updater's reports into the coordinator's operations (may be null).
        std::unique_ptr<SoftwareUpdateUserDriving> driver;
        // The updater; the relay holds it weakly.
        std::shared_ptr<SoftwareUpdateChecking> checker;
        std::unique_ptr<SoftwareUpdatePresenting> window;
    };

    // The production runtime with its window; nothing without a valid update configuration or
    // an updater. Put together by the composition root, which alone sees the window.
    static std::unique_ptr<SoftwareUpdateRuntime> production(const QJsonObject& info,
        std::function<VantroLanguage()> languageProvider,
        std::function<DictationState()> dictationStateProvider, std::function<void()> terminateApplication,
        const SoftwareUpdaterFactory& makeUpdater);

    explicit SoftwareUpdateRuntime(Parts parts);
    ~SoftwareUpdateRuntime() override;

    bool blocksNewDictation() const override;
    void prepareForLaunch(const DictationState& state) override;
    void updateDictationState(const DictationState& state) override;
    void updateLanguage(VantroLanguage language) override;
    void newDictationRefused() override;

    const std::shared_ptr<SoftwareUpdateCoordinator>& coordinator() const { return m_parts.coordinator; }

private:
    Parts m_parts;
    std::optional<VantroLanguage> m_lastLanguage;
    QMetaObject::Connection m_phaseObservation;
    QMetaObject::Connection m_attentionObservation;
    bool m_didPrepareForLaunch = false;
};

} // namespace vantro
