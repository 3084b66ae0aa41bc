/*
 * Gives document kinds their stable text form, reads that form back, and supplies the displayed
 * titles. The strings and the titles are independent, so a title can be reworded without touching
 * identities.
 */
#include "Documents/VantroTextDocumentKind.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// The strings follow the order of the enumerators. They also form part of the resource file names,
// so changing one changes which file is loaded.
constexpr RawValueTable<VantroTextDocumentKind, 4> table { {
    u"service-terms",
    u"privacy-notice",
    u"faq",
    u"about",
} };

} // namespace

QString rawValue(VantroTextDocumentKind value)
{
    return table.rawValue(value);
}

std::optional<VantroTextDocumentKind> vantroTextDocumentKindFromRawValue(const QString& raw)
{
    return table.fromRawValue(raw);
}

QString title(VantroTextDocumentKind kind, VantroLanguage language)
{
    switch (kind) {
    case VantroTextDocumentKind::serviceTerms:
        return vantroText(language, QStringLiteral("服务条款"), QStringLiteral("Terms of Service"));
    case VantroTextDocumentKind::privacyNotice:
        return vantroText(language, QStringLiteral("隐私说明"), QStringLiteral("Privacy Notice"));
    case VantroTextDocumentKind::faq:
        return vantroText(language, QStringLiteral("常见问题"), QStringLiteral("Frequently Asked Questions"));
    case VantroTextDocumentKind::about:
        return vantroText(language, QStringLiteral("关于 Vantro"), QStringLiteral("About Vantro"));
    }
    // Reaching this is undefined behaviour, so a new kind needs its own case above.
    Q_UNREACHABLE();
}

} // namespace vantro
