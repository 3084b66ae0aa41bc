#pragma once

#include "Domain/DictationMode.h"

namespace vantro {

// Keeps the dictation mode between runs.
class DictationModePreferenceStoring {
public:
    virtual ~DictationModePreferenceStoring() = default;
    // The stored mode, or smart when none can be read.
    virtual DictationMode loadMode() const = 0;
    // True when the mode was stored and read back unchanged.
    virtual bool saveMode(DictationMode mode) = 0;
};

} // namespace vantro
