#pragma once

#include "Dictionary/DictionaryTextReplacing.h"

namespace vantro {

// Used when there is no dictionary runtime (the product is not configured): returns every
// text unchanged, reads nothing and never throws.
class PassthroughDictionaryTextReplacer final : public DictionaryTextReplacing {
public:
    QCoro::Task<QString> replaceFinalText(QString text) override;
};

} // namespace vantro
