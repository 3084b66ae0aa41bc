#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class CustomAIConfigurationStoreErrorCode {
    // The stored or given document does not decode, or is not catalog-valid (or, to be
    // written, not version 2).
    invalidConfiguration,
    // The stored or encoded document is empty or longer than the store's bound.
    oversizedConfiguration,
    // The document could not be written as JSON.
    encodingFailed,
};

// A failure of the custom-AI configuration store.
class CustomAIConfigurationStoreError
    : public CodedError<CustomAIConfigurationStoreError, CustomAIConfigurationStoreErrorCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept;
};

} // namespace vantro
