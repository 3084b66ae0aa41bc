#pragma once

#include "Authentication/AuthenticationDiagnosticLogger.h"
#include "Domain/ProductShortcut.h"
#include "Support/VantroLanguage.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stop_token>

namespace vantro {

class AuthenticationServing;
class CloudDisclosureAcceptanceStoring;
class ContinuousClock;
class DiagnosticIncidentRecording;
class MicrophoneCalibrationServing;
class NetworkReachability;
class OnboardingCompletionStoring;
class ProductDictationControlling;
class ProductPermissionServing;
class ProductSessionManaging;
class WallClock;

// What the product flow works with: the services it asks, the stores it records in and the
// clocks it measures on. The coordinator fills the optional hooks before any part of the
// flow reads them.
struct ProductDependencies {
    // One tick of the sign-in countdown.
    using LoginSleep = std::function<QCoro::Task<>(std::stop_token)>;

    std::shared_ptr<AuthenticationServing> authentication;
    std::shared_ptr<ProductSessionManaging> session;
    std::shared_ptr<ProductPermissionServing> permissions;
    std::shared_ptr<MicrophoneCalibrationServing> microphoneCalibration;
    // Not owned; outlives the coordinator.
    ProductDictationControlling* dictation = nullptr;
    // Reads the shortcut and the dictation mode again from their stores.
    std::function<void()> reloadDictationPreferences;
    // The dictation shortcut in force; the Fn key when absent.
    std::function<ProductShortcut()> currentShortcut;
    AuthenticationDiagnosticLogger diagnosticLog = AuthenticationDiagnosticLogger::disabled();
    std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder;
    std::shared_ptr<OnboardingCompletionStoring> onboardingCompletionStore;
    // Where accepting the cloud-processing disclosure is recorded on this computer. A
    // sign-in or a restored session accepts the disclosure itself, so the step is never
    // shown after one and nothing reads the record back. Absent: nothing is recorded.
    std::shared_ptr<CloudDisclosureAcceptanceStoring> cloudDisclosureStore;
    VantroLanguage language = VantroLanguage::simplifiedChinese;
    // Whether a new dictation may start (false while a required update is shown).
    std::function<bool()> allowsNewDictation;
    // Told when a press was refused because allowsNewDictation() said no, so what refused it
    // can say why (the update window comes forward); optional.
    std::function<void()> newDictationRefused;
    // The date every deadline is measured on.
    std::shared_ptr<WallClock> wallClock;
    // The clock the countdown ticks and the restore back-off sleep on.
    std::shared_ptr<ContinuousClock> clock;
    // Tells when the network comes back; optional.
    std::shared_ptr<NetworkReachability> network;
    // One second on `clock` when absent.
    LoginSleep loginSleep;
};

} // namespace vantro
