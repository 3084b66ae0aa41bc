#pragma once

#include "Domain/DictationState.h"
#include "Support/VantroLanguage.h"

namespace vantro {

// How the product runtime drives the software-update subsystem: once at the end of launch,
// with every dictation state and every language change, before a new dictation, and when it
// refused one because of the update (the update window then says why).
class ProductUpdateLifecycle {
public:
    virtual ~ProductUpdateLifecycle() = default;

    virtual bool blocksNewDictation() const = 0;
    virtual void prepareForLaunch(const DictationState& state) = 0;
    virtual void updateDictationState(const DictationState& state) = 0;
    virtual void updateLanguage(VantroLanguage language) = 0;
    virtual void newDictationRefused() = 0;
};

} // namespace vantro
