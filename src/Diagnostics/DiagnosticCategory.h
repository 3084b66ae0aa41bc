#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// The area of the product a diagnostic incident belongs to. The raw values are wire values, shared
// with the cloud service's report schema in the same order.
enum class DiagnosticCategory {
    application,
    authentication,
    dictation,
    insertion,
    update,
    customASR,
    customOptimization,
};

// Every value, in the order of the declaration; the order is part of the wire contract.
inline constexpr std::array<DiagnosticCategory, 7> allDiagnosticCategoryCases = {
    DiagnosticCategory::application,
    DiagnosticCategory::authentication,
    DiagnosticCategory::dictation,
    DiagnosticCategory::insertion,
    DiagnosticCategory::update,
    DiagnosticCategory::customASR,
    DiagnosticCategory::customOptimization,
};

QString rawValue(DiagnosticCategory value);

// The value whose raw value is exactly the text (case-sensitive, no surrounding blanks);
// nothing for any other text.
std::optional<DiagnosticCategory> diagnosticCategoryFromRawValue(QStringView raw);

} // namespace vantro
