/*
 * Gives each pipeline error code a fixed text that names the code and carries no detail of the
 * failure.
 */
#include "CustomAI/CustomAIPipelineError.h"

namespace vantro {

const char* CustomAIPipelineError::describe(Code code) noexcept
{
    switch (code) {
    case Code::invalidState:
        return "CustomAIPipelineError.invalidState";
    case Code::invalidAudio:
        return "CustomAIPipelineError.invalidAudio";
    case Code::audioLimitExceeded:
        return "CustomAIPipelineError.audioLimitExceeded";
    case Code::emptyASRResult:
        return "CustomAIPipelineError.emptyASRResult";
    }
    // Reached only when the value matches none of the enumerators.
    return "CustomAIPipelineError";
}

} // namespace vantro
