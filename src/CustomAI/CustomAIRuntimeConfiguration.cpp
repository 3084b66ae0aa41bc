/*
 * Prints both selections by handing each to the PrintTo of CustomAIRuntimeSelection, which is what
 * keeps field values out of the output.
 */
#include "CustomAI/CustomAIRuntimeConfiguration.h"

#include <ostream>

namespace vantro {

void PrintTo(const CustomAIRuntimeConfiguration& configuration, std::ostream* stream)
{
    *stream << "CustomAIRuntimeConfiguration(asr: ";
    PrintTo(configuration.asr, stream);
    *stream << ", optimization: ";
    PrintTo(configuration.optimization, stream);
    *stream << ')';
}

} // namespace vantro
