#pragma once

// Readable test output for the dictation domain types (found by GoogleTest through ADL).
#include "Domain/DictationEffect.h"
#include "Domain/DictationState.h"

#include <ostream>

namespace vantro {

void PrintTo(const DictationState& state, std::ostream* os);
void PrintTo(const DictationEffect& effect, std::ostream* os);
void PrintTo(DictationFailure failure, std::ostream* os);
void PrintTo(DictationAvailability availability, std::ostream* os);

} // namespace vantro
