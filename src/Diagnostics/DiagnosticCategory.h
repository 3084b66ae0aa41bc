#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// Which area of the product a diagnostic incident belongs to.
enum class DiagnosticCategory {
    application,
    authentication,
    dictation,
    insertion,
    update,
    customASR,
    customOptimization,
};

// Every value, in the order of the vocabulary (shared with the report schema).
inline constexpr std::array<DiagnosticCategory, 7> allDiagnosticCategoryValues {
    DiagnosticCategory::application,
    DiagnosticCategory::authentication,
    DiagnosticCategory::dictation,
    DiagnosticCategory::insertion,
    DiagnosticCategory::update,
    DiagnosticCategory::customASR,
    DiagnosticCategory::customOptimization,
};

QString rawValue(DiagnosticCategory value);
// Exact, case-sensitive match of a raw value, or nothing.
std::optional<DiagnosticCategory> diagnosticCategoryFromRawValue(QStringView raw);

} // namespace vantro
