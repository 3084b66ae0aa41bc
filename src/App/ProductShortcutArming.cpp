#include "App/ProductShortcutArming.h"

#include "App/ProductionDictationRuntime.h"
#include "Permissions/ProductPermissionSnapshot.h"
#include "Product/ProductPhase.h"

namespace vantro {

ProductShortcutArming::ProductShortcutArming(
    ProductionDictationRuntime& dictation, std::shared_ptr<HotkeyEventTapping> functionKeyTap)
    : m_dictation(dictation)
    , m_functionKeyTap(std::move(functionKeyTap))
{
}

void ProductShortcutArming::synchronize(
    const ProductPhase& phase, const ProductPermissionSnapshot& permissions, bool held)
{
    const bool phaseAllows = phase.kind() == ProductPhase::Kind::ready
        || (phase.kind() == ProductPhase::Kind::onboarding
            && phase.step() == ProductOnboardingStep::voiceTest);
    const bool armable = phaseAllows && permissions.accessibility == ProductSetupState::ready
        && permissions.hotkey == ProductSetupState::ready && !held;
    if (armable && !m_monitoring) {
        m_monitoring = m_dictation.startHotkeyMonitoring();
    } else if (!armable && (m_monitoring || m_dictation.hotkeyMonitoring())) {
        // Also a registration the shortcut editor made while onboarding had not yet reached a
        // phase that arms the shortcut.
        stop();
    }
}

void ProductShortcutArming::stop()
{
    m_dictation.stopHotkeyMonitoring();
    m_monitoring = false;
}

bool ProductShortcutArming::beginCapture(HotkeyEventTapping::DecisionHandler handler)
{
    endCapture();
    if (!m_functionKeyTap || !handler)
        return false;
    // The monitor lets go of the tap first (a failed save may have registered the old shortcut
    // again), so none of its later stops can cut the recording short.
    stop();
    m_capturing = m_functionKeyTap->start(std::move(handler));
    if (!m_capturing)
        m_functionKeyTap->stop();
    return m_capturing;
}

void ProductShortcutArming::endCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_functionKeyTap->stop();
}

} // namespace vantro
