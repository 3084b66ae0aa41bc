#pragma once

#include "Platform/Keyboard/HotkeyEventTapping.h"

#include <memory>

namespace vantro {

class ProductPhase;
class ProductionDictationRuntime;
struct ProductPermissionSnapshot;

// The global dictation shortcut's registration, and the Fn key's tap lent to the shortcut
// editor. The shortcut is registered while the product is on the ready screen or at the
// onboarding's voice test, with accessibility and the shortcut set up, and nothing holds it
// back; it is dropped as soon as one of those stops being so. Main thread only.
class ProductShortcutArming {
public:
    // `functionKeyTap` may be absent: then nothing can be lent.
    ProductShortcutArming(
        ProductionDictationRuntime& dictation, std::shared_ptr<HotkeyEventTapping> functionKeyTap);

    // Whether the shortcut is registered now.
    bool isMonitoring() const { return m_monitoring; }
    // Registers or drops the shortcut for the product's state now. `held`: something (the
    // shortcut editor, a logout, the termination) keeps it off whatever the state. A failed
    // registration stays silent: the next call tries again.
    void synchronize(const ProductPhase& phase, const ProductPermissionSnapshot& permissions, bool held);
    // Drops the shortcut.
    void stop();

    // Drops the shortcut and sends every event the Fn key's tap sees to `handler` until
    // endCapture(). False without a tap or a handler, or when the tap cannot start.
    bool beginCapture(HotkeyEventTapping::DecisionHandler handler);
    void endCapture();
    bool isCapturing() const { return m_capturing; }

private:
    ProductionDictationRuntime& m_dictation;
    const std::shared_ptr<HotkeyEventTapping> m_functionKeyTap;
    bool m_monitoring = false;
    bool m_capturing = false;
};

} // namespace vantro
