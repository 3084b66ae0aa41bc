#pragma once

#include "Domain/DictationLatency.h"

namespace vantro {

#ifdef VANTRO_TESTING
// Development builds only: when VANTRO_TESTING_LATENCY_FILE names a file, appends one line
// per insertion to it, the offset of each step from the final text in microseconds (or
// null) and whether the target took the text, for the latency probe to read from outside
// the process. Never the text itself.
void exportDictationLatency(const DictationLatency& latency, bool inserted);
#endif

} // namespace vantro
