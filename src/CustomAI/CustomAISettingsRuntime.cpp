/*
 * Builds the settings coordinator and ties its loading to the settings being shown or left.
 * Showing them replaces any running load with a new one, leaving them stops it and drops the
 * secrets, and destruction stops it as well.
 */
#include "CustomAI/CustomAISettingsRuntime.h"

#include "CustomAI/CustomAIProductionSettingsTester.h"
#include "Support/Spawn.h"

namespace vantro {

CustomAISettingsRuntime::CustomAISettingsRuntime(std::shared_ptr<CustomAIConfigurationStoring> configurations,
    std::shared_ptr<CustomAISecretStoring> secrets, std::shared_ptr<CustomAIConfigurationTesting> tester)
    : m_coordinator(std::make_unique<CustomAISettingsCoordinator>(
        std::move(configurations), std::move(secrets), std::move(tester), [] {}))
{
}

std::unique_ptr<CustomAISettingsRuntime> CustomAISettingsRuntime::makeProduction(
    std::shared_ptr<CustomAIConfigurationStoring> configurations,
    std::shared_ptr<CustomAISecretStoring> secrets, std::shared_ptr<CustomAIProviderService> providers,
    CustomAIMicrophoneTestAudioProvider::CaptureFactory captureFactory,
    std::shared_ptr<ContinuousClock> clock)
{
    auto audio
        = std::make_shared<CustomAIMicrophoneTestAudioProvider>(std::move(captureFactory), std::move(clock));
    // The one provider service fills both provider roles of the tester, so it is copied here and
    // not moved.
    auto tester = std::make_shared<CustomAIProductionSettingsTester>(std::move(audio), providers, providers);
    return std::make_unique<CustomAISettingsRuntime>(
        std::move(configurations), std::move(secrets), std::move(tester));
}

CustomAISettingsRuntime::~CustomAISettingsRuntime()
{
    m_loadTask.cancel();
    m_coordinator->cancelLoading();
}

void CustomAISettingsRuntime::beginEditing()
{
    m_loadTask.cancel();
    m_coordinator->cancelLoading();
    // The task captures the coordinator and not the runtime. The pointer does not change, as
    // m_coordinator is set only in the constructor.
    CustomAISettingsCoordinator* coordinator = m_coordinator.get();
    m_loadTask = spawn([coordinator](std::stop_token token) { return coordinator->load(token); });
}

void CustomAISettingsRuntime::dismiss()
{
    // Loading is stopped before the secrets are forgotten; the other way round, a load still under
    // way could fill them in again.
    m_loadTask.cancel();
    m_loadTask = {};
    m_coordinator->cancelLoading();
    m_coordinator->forgetSecrets();
}

} // namespace vantro
