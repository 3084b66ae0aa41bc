#include "Diagnostics/DiagnosticCategory.h"

namespace vantro {

QString rawValue(DiagnosticCategory value)
{
    switch (value) {
    case DiagnosticCategory::application:
        return QStringLiteral("application");
    case DiagnosticCategory::authentication:
        return QStringLiteral("authentication");
    case DiagnosticCategory::dictation:
        return QStringLiteral("dictation");
    case DiagnosticCategory::insertion:
        return QStringLiteral("insertion");
    case DiagnosticCategory::update:
        return QStringLiteral("update");
    case DiagnosticCategory::customASR:
        return QStringLiteral("custom_asr");
    case DiagnosticCategory::customOptimization:
        return QStringLiteral("custom_optimization");
    }
    return {};
}

std::optional<DiagnosticCategory> diagnosticCategoryFromRawValue(QStringView raw)
{
    for (DiagnosticCategory value : allDiagnosticCategoryValues) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace vantro
