#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace vantro {

// A point in time as every diagnostic file and report writes it: exactly 24 characters,
// UTC with three fractional digits and the letter Z ("2026-03-01T08:15:30.042Z"). A
// timestamp is its text; only canonical text makes one.
class DiagnosticTimestamp {
public:
    // The Unix epoch, "1970-01-01T00:00:00.000Z".
    DiagnosticTimestamp()
        : m_rawValue(QStringLiteral("1970-01-01T00:00:00.000Z"))
    {
    }

    // The timestamp of a date (milliseconds below are dropped). A date that has no canonical
    // text (invalid, or outside the years 0000-9999) gives a timestamp that is not canonical:
    // encoding refuses it and the report validator fails it.
    static DiagnosticTimestamp fromDate(const QDateTime& date);
    // A timestamp only for canonical text.
    static std::optional<DiagnosticTimestamp> fromRawValue(QStringView raw);

    // True when the text has the canonical form and is the canonical rendering of a real
    // instant: a 30th of February, hour 24, second 60 or digits of other scripts fail.
    static bool isCanonical(QStringView text);

    const QString& rawValue() const { return m_rawValue; }
    // The instant the text names (UTC).
    QDateTime date() const;

    friend bool operator==(const DiagnosticTimestamp&, const DiagnosticTimestamp&) = default;

private:
    explicit DiagnosticTimestamp(QString rawValue)
        : m_rawValue(std::move(rawValue))
    {
    }

    QString m_rawValue;
};

} // namespace vantro
