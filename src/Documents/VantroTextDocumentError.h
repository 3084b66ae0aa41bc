#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class VantroTextDocumentErrorCode {
    resourceMissing, // the bundle has no such resource
    unreadableResource, // the resource exists but is not readable UTF-8 text
    emptyDocument, // the text yields no block at all
};

// Why a document could not be given. Carries neither the resource name nor the content.
class VantroTextDocumentError : public CodedError<VantroTextDocumentError, VantroTextDocumentErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::resourceMissing:
            return "document resource missing";
        case Code::unreadableResource:
            return "document resource unreadable";
        case Code::emptyDocument:
            return "document is empty";
        }
        return "document error";
    }
};

} // namespace vantro
