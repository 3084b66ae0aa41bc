#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// The interface language at the time of a report; the raw values are those of the interface
// language.
enum class DiagnosticLocale {
    zhHans,
    en,
};

// Every value, in the order of the declaration; the order is part of the wire contract.
inline constexpr std::array<DiagnosticLocale, 2> allDiagnosticLocaleCases = {
    DiagnosticLocale::zhHans,
    DiagnosticLocale::en,
};

QString rawValue(DiagnosticLocale value);

// The value whose raw value is exactly the text (case-sensitive, no surrounding blanks);
// nothing for any other text.
std::optional<DiagnosticLocale> diagnosticLocaleFromRawValue(QStringView raw);

} // namespace vantro
