#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// The machine's processor architecture as a report names it.
enum class DiagnosticArchitecture {
    arm64,
    x86_64,
    unknown,
};

// Every value, in the order of the declaration; the order is part of the wire contract.
inline constexpr std::array<DiagnosticArchitecture, 3> allDiagnosticArchitectureCases = {
    DiagnosticArchitecture::arm64,
    DiagnosticArchitecture::x86_64,
    DiagnosticArchitecture::unknown,
};

QString rawValue(DiagnosticArchitecture value);

// The value whose raw value is exactly the text (case-sensitive, no surrounding blanks);
// nothing for any other text.
std::optional<DiagnosticArchitecture> diagnosticArchitectureFromRawValue(QStringView raw);

} // namespace vantro
