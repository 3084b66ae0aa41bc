#pragma once

#include "Domain/DictationState.h"
#include "Support/VantroLanguage.h"

namespace vantro {

// How the product runtime drives the software-update subsystem: once at the end of launch,
// with every dictation state and every language change, and before a new dictation.
class ProductUpdateLifecycle {
public:
    virtual ~ProductUpdateLifecycle() = default;

    virtual bool blocksNewDictation() const = 0;
    virtual void prepareForLaunch(const DictationState& state) = 0;
    virtual void updateDictationState(const DictationState& state) = 0;
    virtual void updateLanguage(VantroLanguage language) = 0;
};

} // namespace vantro
