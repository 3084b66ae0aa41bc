/*
 * Hands the text it took by value back as the result.
 */
#include "App/Unconfigured/PassthroughDictionaryTextReplacer.h"

namespace vantro {

QCoro::Task<QString> PassthroughDictionaryTextReplacer::replaceFinalText(QString text)
{
    co_return text;
}

} // namespace vantro
