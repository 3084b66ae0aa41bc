#pragma once

#include "Audio/MicrophoneCalibrationPhase.h"
#include "Authentication/AccountSummary.h"
#include "Permissions/ProductPermissionSnapshot.h"
#include "Product/ProductMessage.h"
#include "Product/ProductPhase.h"
#include "Support/VantroLanguage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vantro {

// What the parts of the product flow share: the phase, the account, the permissions and the
// calibration as the screens read them, the message under the form, the language, and the
// account's progress the next-phase rule decides on. Each change of a published value is
// announced through `publish` after the value changed (also for equal values); the progress
// flags are bookkeeping and announce nothing.
//
// The account generation counts sign-ins, sign-outs and invalidations: an operation that
// remembered it before an await and finds it changed after has been overtaken and leaves the
// state alone. Main thread.
class ProductFlowState final {
public:
    ProductFlowState(VantroLanguage language, std::function<void()> publish);

    void publish() const { m_publish(); }

    const ProductPhase& phase() const { return m_phase; }
    void setPhase(ProductPhase phase);
    const std::optional<AccountSummary>& account() const { return m_account; }
    void setAccount(std::optional<AccountSummary> account);
    const ProductPermissionSnapshot& permissionSnapshot() const { return m_permissionSnapshot; }
    // A snapshot with accessibility on also clears accessibilitySettingsUnavailable(), one with
    // the microphone ready microphoneSettingsUnavailable().
    void setPermissionSnapshot(const ProductPermissionSnapshot& snapshot);
    const MicrophoneCalibrationPhase& microphoneCalibrationPhase() const
    {
        return m_microphoneCalibrationPhase;
    }
    void setMicrophoneCalibrationPhase(MicrophoneCalibrationPhase phase);
    // The message in the interface language as it is now.
    std::optional<QString> formMessage() const;
    void setFormMessage(std::optional<ProductMessage> message);
    bool isPermissionRepairPresented() const { return m_isPermissionRepairPresented; }
    void setPermissionRepairPresented(bool presented);
    bool accessibilitySettingsUnavailable() const { return m_accessibilitySettingsUnavailable; }
    // Announces only a change.
    void setAccessibilitySettingsUnavailable(bool unavailable);
    bool microphoneSettingsUnavailable() const { return m_microphoneSettingsUnavailable; }
    // Announces only a change.
    void setMicrophoneSettingsUnavailable(bool unavailable);
    VantroLanguage language() const { return m_language; }
    void toggleLanguage();

    std::uint64_t accountGeneration() const { return m_accountGeneration; }
    // Overtakes every operation under way; answers the new generation.
    std::uint64_t nextAccountGeneration() { return ++m_accountGeneration; }

    // The next-phase rule: the disclosure first, then (unless onboarding was completed before)
    // the first onboarding step the permissions leave open, else ready.
    void advancePastPermissions();

    // The account's progress; none of it is announced.
    bool cloudDisclosureAccepted = false;
    bool onboardingCompleted = false;
    bool isCompletingOnboarding = false;
    bool isEndingSession = false;
    // The permissions that were missing at the last refresh, as the permission flow counts
    // them; a sign-out forgets them.
    unsigned missingPermissionsSeen = 0;

private:
    std::function<void()> m_publish;
    ProductPhase m_phase = ProductPhase::launching();
    std::optional<AccountSummary> m_account;
    ProductPermissionSnapshot m_permissionSnapshot { ProductSetupState::needsSetup,
        ProductSetupState::needsSetup, ProductSetupState::needsSetup, ProductSetupState::ready, true };
    MicrophoneCalibrationPhase m_microphoneCalibrationPhase = MicrophoneCalibrationPhase::required(QString());
    std::optional<ProductMessage> m_formMessage;
    bool m_isPermissionRepairPresented = false;
    bool m_accessibilitySettingsUnavailable = false;
    bool m_microphoneSettingsUnavailable = false;
    VantroLanguage m_language;
    std::uint64_t m_accountGeneration = 0;
};

} // namespace vantro
