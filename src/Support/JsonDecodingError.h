#pragma once

#include "Support/CodedError.h"
#include "Support/JsonCodingKey.h"

#include <QString>

namespace vantro {

enum class JsonDecodingErrorCode {
    keyNotFound, // a required key is absent
    valueNotFound, // a value that must be present is null (or an array has no more elements)
    typeMismatch, // the value has another JSON type than the one read
    dataCorrupted, // the value has the right type but is not acceptable, or the text is not JSON
};

// Where a JSON read failed and why, in the reading code's own words.
struct JsonDecodingErrorDetail {
    JsonCodingPath codingPath;
    QString description;

    friend bool operator==(const JsonDecodingErrorDetail&, const JsonDecodingErrorDetail&) = default;
};

// The failure of a strict JSON read: one of four codes, where it happened (the coding path
// from the document's root) and a description. Descriptions name keys and JSON types, never
// the values read; what() is the code's fixed text, so a failure can be logged without
// leaking what a body held. Code that reports the path renders it with
// jsonCodingPathDescription, which hides a key the data chose.
class JsonDecodingError
    : public CodedError<JsonDecodingError, JsonDecodingErrorCode, JsonDecodingErrorDetail> {
public:
    JsonDecodingError(Code code, JsonCodingPath codingPath, QString description) noexcept
        : CodedError(code, { std::move(codingPath), std::move(description) })
    {
    }

    const JsonCodingPath& codingPath() const noexcept { return detail().codingPath; }
    const QString& description() const noexcept { return detail().description; }

    // The same failure found deeper: `prefix` is prepended to the coding path.
    JsonDecodingError locatedUnder(const JsonCodingPath& prefix) const
    {
        return JsonDecodingError(code(), prefix + codingPath(), description());
    }

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::keyNotFound:
            return "key not found";
        case Code::valueNotFound:
            return "value not found";
        case Code::typeMismatch:
            return "type mismatch";
        case Code::dataCorrupted:
            return "data corrupted";
        }
        return "unknown";
    }
};

} // namespace vantro
