#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class JsonEncodingErrorCode {
    nonFiniteNumber, // a number that is not finite has no JSON form
    nullCharacter, // a text holds U+0000
    loneSurrogate, // a text holds a surrogate without its pair
    invalidDate, // a date that is not valid, or that the chosen date format cannot write
    promptDoesNotMatchMode, // a realtime start whose prompt does not match its mode
    notJSONValue, // a CBOR value of a kind JSON has no form for, or a map key that is not unique text
};

// A value that has no JSON form under the chosen format (a non-finite number, a date
// outside the years a date-time can be written with), or a message that must not be written.
class JsonEncodingError : public CodedError<JsonEncodingError, JsonEncodingErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::nonFiniteNumber:
            return "A number that is not finite has no JSON form.";
        case Code::nullCharacter:
            return "The text holds the character U+0000.";
        case Code::loneSurrogate:
            return "The text holds a lone surrogate, which is no character.";
        case Code::invalidDate:
            return "The date has no JSON form.";
        case Code::promptDoesNotMatchMode:
            return "Smart mode requires exactly one Desktop prompt";
        case Code::notJSONValue:
            return "The value is of a kind JSON has no form for.";
        }
        return "The value has no JSON form.";
    }
};

} // namespace vantro
