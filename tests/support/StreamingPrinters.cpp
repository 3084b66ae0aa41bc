/*
 * Writes streaming values to an output stream as words. The PrintTo overloads follow the hook
 * GoogleTest calls to show a value in a failed assertion.
 */
#include "support/StreamingPrinters.h"

#include <ostream>

namespace vantro {

void PrintTo(RealtimeDictationError::Code code, std::ostream* out)
{
    *out << RealtimeDictationError(code).what();
}

void PrintTo(StreamingDictationClientState state, std::ostream* out)
{
    // No default and nothing after the switch: a value outside these cases prints nothing, so a
    // new state needs its own case.
    switch (state) {
    case StreamingDictationClientState::idle:
        *out << "idle";
        return;
    case StreamingDictationClientState::starting:
        *out << "starting";
        return;
    case StreamingDictationClientState::streaming:
        *out << "streaming";
        return;
    case StreamingDictationClientState::finishing:
        *out << "finishing";
        return;
    case StreamingDictationClientState::ended:
        *out << "ended";
        return;
    }
}

void PrintTo(const DictationStreamingResult& result, std::ostream* out)
{
    *out << "{text \"" << result.text.toStdString() << "\"";
    // Mode and reason appear only when set; a result with just the text hi prints {text "hi"}.
    if (result.mode)
        *out << ", mode " << rawValue(*result.mode).toStdString();
    if (result.fallbackReason)
        *out << ", reason " << rawValue(*result.fallbackReason).toStdString();
    *out << "}";
}

} // namespace vantro
