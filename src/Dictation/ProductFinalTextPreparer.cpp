#include "Dictation/ProductFinalTextPreparer.h"

namespace vantro {

ProductFinalTextPreparer::ProductFinalTextPreparer(std::shared_ptr<DictionaryTextReplacing> dictionary)
    : m_dictionary(std::move(dictionary))
{
}

QCoro::Task<QString> ProductFinalTextPreparer::prepare(QString text, DictationMode)
{
    // Keeps the dictionary alive for the whole call.
    const auto dictionary = m_dictionary;
    QCoro::Task<QString> replacing = dictionary->replaceFinalText(std::move(text));
    co_return co_await std::move(replacing);
}

} // namespace vantro
