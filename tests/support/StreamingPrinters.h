#pragma once

#include "Domain/DictationStreamingResult.h"
#include "Streaming/RealtimeDictationError.h"
#include "Streaming/StreamingDictationClientState.h"

#include <iosfwd>

namespace vantro {

// Readable test output for the streaming layer's values (case names, not numbers).
void PrintTo(RealtimeDictationError::Code code, std::ostream* out);
void PrintTo(StreamingDictationClientState state, std::ostream* out);
void PrintTo(const DictationStreamingResult& result, std::ostream* out);

} // namespace vantro
