/*
 * Holds the values the product flow shares and announces their changes. Setters store first and
 * publish second, so a callback that reads the getters finds the new value.
 * advancePastPermissions() derives the next phase from the progress flags and the last snapshot,
 * so both must be current before it is called.
 */
#include "Product/ProductFlowState.h"

namespace vantro {

// `publish` must hold a callable, as it is invoked without a check; construction itself announces
// nothing.
ProductFlowState::ProductFlowState(VantroLanguage language, std::function<void()> publish)
    : m_publish(std::move(publish))
    , m_language(language)
{
}

void ProductFlowState::setPhase(ProductPhase phase)
{
    m_phase = phase;
    publish();
}

void ProductFlowState::setAccount(std::optional<AccountSummary> account)
{
    m_account = std::move(account);
    publish();
}

void ProductFlowState::setPermissionSnapshot(const ProductPermissionSnapshot& snapshot)
{
    m_permissionSnapshot = snapshot;
    // The flags are cleared directly instead of through their setters, so one publish covers the
    // snapshot and both flags. A state other than ready leaves its flag as it was.
    if (snapshot.accessibility == ProductSetupState::ready)
        m_accessibilitySettingsUnavailable = false;
    if (snapshot.microphone == ProductSetupState::ready)
        m_microphoneSettingsUnavailable = false;
    publish();
}

void ProductFlowState::setMicrophoneCalibrationPhase(MicrophoneCalibrationPhase phase)
{
    m_microphoneCalibrationPhase = std::move(phase);
    publish();
}

std::optional<QString> ProductFlowState::formMessage() const
{
    if (!m_formMessage)
        return std::nullopt;
    // The text is looked up on each call, so a message already set follows toggleLanguage().
    return m_formMessage->text(m_language);
}

void ProductFlowState::setFormMessage(std::optional<ProductMessage> message)
{
    m_formMessage = std::move(message);
    publish();
}

void ProductFlowState::setPermissionRepairPresented(bool presented)
{
    m_isPermissionRepairPresented = presented;
    publish();
}

void ProductFlowState::setAccessibilitySettingsUnavailable(bool unavailable)
{
    if (m_accessibilitySettingsUnavailable == unavailable)
        return;
    m_accessibilitySettingsUnavailable = unavailable;
    publish();
}

void ProductFlowState::setMicrophoneSettingsUnavailable(bool unavailable)
{
    if (m_microphoneSettingsUnavailable == unavailable)
        return;
    m_microphoneSettingsUnavailable = unavailable;
    publish();
}

void ProductFlowState::toggleLanguage()
{
    m_language = m_language == VantroLanguage::simplifiedChinese ? VantroLanguage::english
                                                                 : VantroLanguage::simplifiedChinese;
    publish();
}

void ProductFlowState::advancePastPermissions()
{
    // Only needsSetup holds a step open, and the first match wins. With the disclosure accepted
    // and onboarding not completed, a ready microphone and a missing hotkey give the accessibility
    // step. Completed onboarding gives ready even when permissions are missing; otherwise, with
    // nothing open, the phase is getStarted.
    constexpr auto missing = ProductSetupState::needsSetup;
    if (!cloudDisclosureAccepted)
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::cloudDisclosure));
    else if (onboardingCompleted)
        setPhase(ProductPhase::ready());
    else if (m_permissionSnapshot.microphone == missing)
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::microphone));
    else if (m_permissionSnapshot.accessibility == missing || m_permissionSnapshot.hotkey == missing)
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::accessibility));
    else if (m_permissionSnapshot.voiceTest == missing)
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::voiceTest));
    else
        setPhase(ProductPhase::onboarding(ProductOnboardingStep::getStarted));
}

} // namespace vantro
