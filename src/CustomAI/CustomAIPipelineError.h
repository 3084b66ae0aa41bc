#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class CustomAIPipelineErrorCode {
    // A call out of order: start twice or after the end, finish before start, after the end
    // or with nothing recorded.
    invalidState,
    // Audio that cannot be used: sent outside a started dictation, an empty, odd-length or
    // oversized chunk, or nothing a WAV file can hold.
    invalidAudio,
    // The utterance would pass its 300 s of audio.
    audioLimitExceeded,
    // The provider recognised nothing (raised by the settings tester).
    emptyASRResult,
};

// A failure of the custom dictation pipeline itself.
class CustomAIPipelineError : public CodedError<CustomAIPipelineError, CustomAIPipelineErrorCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept;
};

} // namespace vantro
