#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// The state of a system permission (microphone, accessibility) as a report names it.
enum class DiagnosticPermissionState {
    authorized,
    denied,
    notDetermined,
    restricted,
    unknown,
};

// Every value, in the order of the declaration; the order is part of the wire contract.
inline constexpr std::array<DiagnosticPermissionState, 5> allDiagnosticPermissionStateCases = {
    DiagnosticPermissionState::authorized,
    DiagnosticPermissionState::denied,
    DiagnosticPermissionState::notDetermined,
    DiagnosticPermissionState::restricted,
    DiagnosticPermissionState::unknown,
};

QString rawValue(DiagnosticPermissionState value);

// The value whose raw value is exactly the text (case-sensitive, no surrounding blanks);
// nothing for any other text.
std::optional<DiagnosticPermissionState> diagnosticPermissionStateFromRawValue(QStringView raw);

} // namespace vantro
