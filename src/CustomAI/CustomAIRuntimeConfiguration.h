#pragma once

#include "CustomAI/CustomAIRuntimeSelection.h"

#include <iosfwd>

namespace vantro {

// Both providers of one custom dictation, resolved. Never persisted.
struct CustomAIRuntimeConfiguration {
    CustomAIRuntimeSelection asr;
    CustomAIRuntimeSelection optimization;

    friend bool operator==(const CustomAIRuntimeConfiguration&, const CustomAIRuntimeConfiguration&)
        = default;
};

// Both selections, every value redacted.
void PrintTo(const CustomAIRuntimeConfiguration& configuration, std::ostream* stream);

} // namespace vantro
