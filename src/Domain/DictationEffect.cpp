/*
 * Names an effect's kind without its text, so the result tells nothing of the transcript an effect
 * may carry.
 */
#include "Domain/DictationEffect.h"

namespace vantro {

const char* debugName(DictationEffect::Kind kind)
{
    using Kind = DictationEffect::Kind;
    switch (kind) {
    case Kind::prepareFinal:
        return "prepareFinal";
    case Kind::insert:
        return "insert";
    case Kind::captureTarget:
        return "captureTarget";
    case Kind::startSession:
        return "startSession";
    case Kind::stopAndFinalize:
        return "stopAndFinalize";
    case Kind::cancelSession:
        return "cancelSession";
    case Kind::releaseSession:
        return "releaseSession";
    }
    // The fallback serves only values that match no enumerator, so the result is never null.
    return "?";
}

} // namespace vantro
