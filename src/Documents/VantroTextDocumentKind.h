#pragma once

#include "Support/VantroLanguage.h"

#include <QString>
#include <array>
#include <optional>

namespace vantro {

// The documents the application carries in both interface languages.
enum class VantroTextDocumentKind { serviceTerms, privacyNotice, faq, about };

inline constexpr std::array<VantroTextDocumentKind, 4> allVantroTextDocumentKinds = {
    VantroTextDocumentKind::serviceTerms,
    VantroTextDocumentKind::privacyNotice,
    VantroTextDocumentKind::faq,
    VantroTextDocumentKind::about,
};

// The raw value is also the kind's identity.
QString rawValue(VantroTextDocumentKind kind);
std::optional<VantroTextDocumentKind> vantroTextDocumentKindFromRawValue(const QString& raw);

// The document's title: the English title for english, the Chinese one otherwise.
QString title(VantroTextDocumentKind kind, VantroLanguage language);

} // namespace vantro
