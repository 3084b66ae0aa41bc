#pragma once

#include "CustomAI/CustomAIMicrophoneTestAudioProvider.h"
#include "CustomAI/CustomAIProviderService.h"
#include "CustomAI/CustomAISettingsCoordinator.h"
#include "Support/Task.h"

#include <memory>

namespace vantro {

// Owns the custom-provider settings for the application's lifetime: the coordinator the page
// shows, and the load that runs each time the settings are shown.
class CustomAISettingsRuntime {
public:
    CustomAISettingsRuntime(std::shared_ptr<CustomAIConfigurationStoring> configurations,
        std::shared_ptr<CustomAISecretStoring> secrets, std::shared_ptr<CustomAIConfigurationTesting> tester);
    ~CustomAISettingsRuntime();

    // The runtime the application runs: the given stores (the ones dictation resolves its
    // configuration from), a tester over the given provider service, and test samples from
    // fresh captures of the default microphone (3 s, at most 320,000 bytes).
    static std::unique_ptr<CustomAISettingsRuntime> makeProduction(
        std::shared_ptr<CustomAIConfigurationStoring> configurations,
        std::shared_ptr<CustomAISecretStoring> secrets, std::shared_ptr<CustomAIProviderService> providers,
        CustomAIMicrophoneTestAudioProvider::CaptureFactory captureFactory,
        std::shared_ptr<ContinuousClock> clock);
    CustomAISettingsRuntime(const CustomAISettingsRuntime&) = delete;
    CustomAISettingsRuntime& operator=(const CustomAISettingsRuntime&) = delete;

    CustomAISettingsCoordinator& coordinator() { return *m_coordinator; }

    // The settings are shown: load the stored settings afresh, dropping any earlier load.
    void beginEditing();
    // The settings were left by any route: stop loading and forget the secrets drafted.
    void dismiss();

private:
    std::unique_ptr<CustomAISettingsCoordinator> m_coordinator;
    Task<void> m_loadTask;
};

} // namespace vantro
