#pragma once

#include <QString>

#include <array>
#include <iosfwd>

namespace vantro {

// A response media type a caller accepts: `json` ("application/json"), or any other text
// carried unchanged. Made from a raw value it never fails; equality and hashing go by the
// raw value, so `other` holding "application/json" equals `json`.
class AcceptableContentType {
public:
    enum class Case { json, other };

    static AcceptableContentType json() { return AcceptableContentType(Case::json, {}); }
    static AcceptableContentType other(QString mediaType)
    {
        return AcceptableContentType(Case::other, mediaType);
    }
    // `json` when the text lower-cased is "application/json", else `other` with the text as given.
    static AcceptableContentType fromRawValue(const QString& rawValue);
    // Every case a caller may list: `json` alone.
    static std::array<AcceptableContentType, 1> allCases() { return { json() }; }

    Case kind() const { return m_case; }
    QString rawValue() const;

    bool operator==(const AcceptableContentType& other) const { return rawValue() == other.rawValue(); }

private:
    AcceptableContentType(Case kind, QString other)
        : m_case(kind)
        , m_other(std::move(other))
    {
    }

    Case m_case;
    QString m_other;
};

std::size_t qHash(const AcceptableContentType& type, std::size_t seed = 0);
void PrintTo(const AcceptableContentType& type, std::ostream* out);

} // namespace vantro
