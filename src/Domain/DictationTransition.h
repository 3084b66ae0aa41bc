#pragma once

#include "Domain/DictationEffect.h"
#include "Domain/DictationState.h"

#include <vector>

namespace vantro {

// The reducer's answer: the next state (unchanged when not handled), the effects to
// perform in order (empty when not handled) and whether the event applied.
struct DictationTransition {
    DictationState state;
    std::vector<DictationEffect> effects;
    bool handled = false;
};

} // namespace vantro
