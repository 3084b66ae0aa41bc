/*
 * Holds each log channel as a function-local static, so the first call constructs it exactly once,
 * even across threads.
 */
#include "Support/LogCategories.h"

namespace vantro {

const LogCategory& textInsertionLog()
{
    static const LogCategory category("com.halvorane.Vantro", "text-insertion");
    return category;
}

const LogCategory& dictionaryLog()
{
    static const LogCategory category("com.halvorane.macos", "dictionary");
    return category;
}

} // namespace vantro
