#pragma once

#include "Domain/DictationEvent.h"
#include "Domain/DictationState.h"
#include "Domain/DictationTransition.h"

namespace vantro {

// The whole state machine of a dictation as one pure function: no clock, no I/O, no
// state of its own. Every (state, event) pair not in its table is unhandled and leaves
// the state as it was, so the engine may send any event at any time.
class DictationStateReducer {
public:
    DictationStateReducer() = delete;

    static DictationTransition reduce(const DictationState& state, const DictationEvent& event);
};

} // namespace vantro
