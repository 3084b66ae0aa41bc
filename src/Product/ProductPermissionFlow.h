#pragma once

#include "Domain/ProductPermissionKind.h"

#include <QCoro/QCoroTask>

namespace vantro {

class ProductFlowState;
struct ProductDependencies;

// The permissions dictation rests on (the microphone, accessibility and the shortcut): asking
// for them, reading them again, and the repair sheet of the ready phase. Every new snapshot
// goes through the next-phase rule once the cloud disclosure is accepted. A refresh that
// finds what a dictation rests on gone stops it. Main thread.
class ProductPermissionFlow final {
public:
    ProductPermissionFlow(const ProductDependencies& dependencies, ProductFlowState& state);
    ProductPermissionFlow(const ProductPermissionFlow&) = delete;
    ProductPermissionFlow& operator=(const ProductPermissionFlow&) = delete;

    // Asks for the microphone, after the disclosure only; its calibration is read once it is on.
    QCoro::Task<> requestMicrophone();
    // After a request: opens the desktop's settings panel for `kind` while it is still missing
    // (for accessibility with `shortcutCounts`, also while the shortcut is), and marks the
    // permission's settings unavailable when the desktop had no panel to open, so that the
    // onboarding step and the repair sheet alike say what to do instead.
    QCoro::Task<> openSettingsIfStillMissing(ProductPermissionKind kind, bool shortcutCounts = false);
    // Turns the accessibility bus on, as the desktop's own switch does, after the disclosure only.
    QCoro::Task<> requestAccessibility();
    // Opens the desktop's settings panel for `kind`; answers whether there was one.
    QCoro::Task<bool> openSystemSettings(ProductPermissionKind kind);

    // Repairs `kind` from the ready phase's sheet, which closes once nothing is missing.
    QCoro::Task<> repairPermission(ProductPermissionKind kind);
    void presentPermissionRepair();
    QCoro::Task<> refreshPermissions();

private:
    QCoro::Task<> readCalibrationIfMicrophoneReady();
    bool repairNeeded() const;

    const ProductDependencies& m_d;
    ProductFlowState& m_state;
};

} // namespace vantro
