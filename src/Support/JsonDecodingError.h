#pragma once

#include "Support/JsonCodingKey.h"

#include <QString>

#include <exception>

namespace vantro {

// The failure of a strict JSON read: one of four kinds, where it happened (the coding path
// from the document's root) and a description. Descriptions name keys and JSON types,
// never the values read, and what() shows a key the data chose as "(data key)", so a
// failure can be logged without leaking what a body held.
class JsonDecodingError : public std::exception {
public:
    enum class Kind {
        keyNotFound, // a required key is absent
        valueNotFound, // a value that must be present is null (or an array has no more elements)
        typeMismatch, // the value has another JSON type than the one read
        dataCorrupted, // the value has the right type but is not acceptable, or the text is not JSON
    };

    JsonDecodingError(Kind kind, JsonCodingPath codingPath, QString description);

    Kind kind() const { return m_kind; }
    const JsonCodingPath& codingPath() const { return m_codingPath; }
    const QString& description() const { return m_description; }

    // The same failure found deeper: `prefix` is prepended to the coding path.
    JsonDecodingError locatedUnder(const JsonCodingPath& prefix) const;

    const char* what() const noexcept override;

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    JsonCodingPath m_codingPath;
    QString m_description;
    QByteArray m_what;
};

} // namespace vantro
