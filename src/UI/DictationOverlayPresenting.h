#pragma once

#include "Domain/DictationState.h"
#include "Domain/ProductShortcut.h"
#include "Support/VantroLanguage.h"

#include <optional>

namespace vantro {

// How the runtime reaches the HUD: every change of the engine's state, shortcut, level,
// verbatim fallback, language or voice-test result.
class DictationOverlayPresenting {
public:
    virtual ~DictationOverlayPresenting() = default;

    // `voiceTestText` is present while the dictation is the onboarding's voice test: what it
    // recognised (empty until it has a result). Such a dictation writes nowhere, so the HUD
    // shows the text instead of claiming it was written.
    virtual void update(const DictationState& state, const ProductShortcut& shortcut,
        std::optional<double> audioLevel, bool usedVerbatimFallback, VantroLanguage language,
        const std::optional<QString>& voiceTestText = std::nullopt)
        = 0;
};

} // namespace vantro
