#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// The back end named in a report.
enum class DiagnosticServiceMode {
    vantroCloud,
    custom,
};

// Every value, in the order of the declaration; the order is part of the wire contract.
inline constexpr std::array<DiagnosticServiceMode, 2> allDiagnosticServiceModeCases = {
    DiagnosticServiceMode::vantroCloud,
    DiagnosticServiceMode::custom,
};

QString rawValue(DiagnosticServiceMode value);

// The value whose raw value is exactly the text (case-sensitive, no surrounding blanks);
// nothing for any other text.
std::optional<DiagnosticServiceMode> diagnosticServiceModeFromRawValue(QStringView raw);

} // namespace vantro
