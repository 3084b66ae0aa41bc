#pragma once

#include "Dictation/FinalTextPreparing.h"
#include "Dictionary/DictionaryTextReplacing.h"

#include <memory>

namespace vantro {

// The production final-text step: the user's correction dictionary, nothing else. The
// dictionary's result and its errors pass through unchanged; the mode is not used.
class ProductFinalTextPreparer final : public FinalTextPreparing {
public:
    explicit ProductFinalTextPreparer(std::shared_ptr<DictionaryTextReplacing> dictionary);

    QCoro::Task<QString> prepare(QString text, DictationMode mode) override;

private:
    const std::shared_ptr<DictionaryTextReplacing> m_dictionary;
};

} // namespace vantro
