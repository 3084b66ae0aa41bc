#include "Dictionary/DictionaryDiagnosticCategory.h"

#include <array>
#include <utility>

namespace vantro {
namespace {

using Category = DictionaryDiagnosticCategory;

constexpr std::array<std::pair<Category, const char16_t*>, 11> rawValues { {
    { Category::partialRowsSkipped, u"partialRowsSkipped" },
    { Category::readFailed, u"readFailed" },
    { Category::directoryCreationFailed, u"directoryCreationFailed" },
    { Category::writeFailed, u"writeFailed" },
    { Category::oversizedFile, u"oversizedFile" },
    { Category::invalidUTF8, u"invalidUTF8" },
    { Category::missingSchema, u"missingSchema" },
    { Category::unsupportedSchema, u"unsupportedSchema" },
    { Category::invalidStructure, u"invalidStructure" },
    { Category::validationFailed, u"validationFailed" },
    { Category::unknown, u"unknown" },
} };

} // namespace

QString rawValue(DictionaryDiagnosticCategory category)
{
    for (const auto& [candidate, raw] : rawValues) {
        if (candidate == category) {
            return QString::fromUtf16(raw);
        }
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<DictionaryDiagnosticCategory> dictionaryDiagnosticCategoryFromRawValue(QStringView raw)
{
    for (const auto& [category, text] : rawValues) {
        if (raw == QStringView(text)) {
            return category;
        }
    }
    return std::nullopt;
}

} // namespace vantro
