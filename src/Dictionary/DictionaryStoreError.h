#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class DictionaryStoreErrorCode {
    readFailed,
    directoryCreationFailed,
    writeFailed,
};

// Failures of the dictionary store's file access. The underlying system error is not kept.
class DictionaryStoreError : public CodedError<DictionaryStoreError, DictionaryStoreErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::readFailed:
            return "dictionary file could not be read";
        case Code::directoryCreationFailed:
            return "dictionary directory could not be created";
        case Code::writeFailed:
            return "dictionary file could not be written";
        }
        return "dictionary store error";
    }
};

} // namespace vantro
