#pragma once

#include "Domain/DictationState.h"
#include "UI/VantroLanguage.h"

namespace vantro {

// How the runtime holds the software-update runtime.
class ProductUpdateLifecycle {
public:
    virtual ~ProductUpdateLifecycle() = default;

    // Every engine state, so an installation can wait until dictation is idle.
    virtual void updateDictationState(const DictationState& state) = 0;
    // The interface language, forwarded to the update window when it changed.
    virtual void updateLanguage(VantroLanguage language) = 0;
    // Starts the update checker and one background check; only the first call does anything.
    virtual void prepareForLaunch() = 0;
    // True while an update that is required is shown: no new dictation may start.
    virtual bool blocksNewDictation() const = 0;
};

} // namespace vantro
