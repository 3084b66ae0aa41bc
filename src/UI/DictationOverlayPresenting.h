#pragma once

#include "Domain/DictationState.h"
#include "Domain/ProductShortcut.h"
#include "UI/VantroLanguage.h"

#include <optional>

namespace vantro {

// How the runtime reaches the HUD: every change of the engine's state, shortcut, level,
// verbatim fallback or language.
class DictationOverlayPresenting {
public:
    virtual ~DictationOverlayPresenting() = default;

    virtual void update(const DictationState& state, const ProductShortcut& shortcut,
        std::optional<double> audioLevel, bool usedVerbatimFallback, VantroLanguage language)
        = 0;
};

} // namespace vantro
