#include "Documents/VantroTextDocumentKind.h"

namespace vantro {

QString rawValue(VantroTextDocumentKind kind)
{
    switch (kind) {
    case VantroTextDocumentKind::serviceTerms:
        return QStringLiteral("service-terms");
    case VantroTextDocumentKind::privacyNotice:
        return QStringLiteral("privacy-notice");
    case VantroTextDocumentKind::faq:
        return QStringLiteral("faq");
    case VantroTextDocumentKind::about:
        return QStringLiteral("about");
    }
    Q_UNREACHABLE();
}

std::optional<VantroTextDocumentKind> vantroTextDocumentKindFromRawValue(const QString& raw)
{
    for (VantroTextDocumentKind kind : allVantroTextDocumentKinds) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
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
    Q_UNREACHABLE();
}

} // namespace vantro
