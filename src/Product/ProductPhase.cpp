/*
 * Gives phases, onboarding steps and session interruptions the short names used in stream output.
 * The stream operator joins them: the name of the kind, followed by its payload in parentheses for
 * the two kinds that have one.
 */
#include "Product/ProductPhase.h"

namespace vantro {

const char* debugName(ProductOnboardingStep step)
{
    switch (step) {
    case ProductOnboardingStep::cloudDisclosure:
        return "cloudDisclosure";
    case ProductOnboardingStep::microphone:
        return "microphone";
    case ProductOnboardingStep::microphoneCalibration:
        return "microphoneCalibration";
    case ProductOnboardingStep::accessibility:
        return "accessibility";
    case ProductOnboardingStep::voiceTest:
        return "voiceTest";
    case ProductOnboardingStep::getStarted:
        return "getStarted";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    // With no default case, compilers can warn when a new step has no name here.
    return "?";
}

const char* debugName(ProductSessionInterruption interruption)
{
    switch (interruption) {
    case ProductSessionInterruption::expired:
        return "expired";
    case ProductSessionInterruption::replaced:
        return "replaced";
    case ProductSessionInterruption::accountDisabled:
        return "accountDisabled";
    }
    return "?";
}

const char* debugName(ProductPhase::Kind kind)
{
    switch (kind) {
    case ProductPhase::Kind::launching:
        return "launching";
    case ProductPhase::Kind::signedOut:
        return "signedOut";
    case ProductPhase::Kind::onboarding:
        return "onboarding";
    case ProductPhase::Kind::sessionInterruption:
        return "sessionInterruption";
    case ProductPhase::Kind::ready:
        return "ready";
    case ProductPhase::Kind::setupUnavailable:
        return "setupUnavailable";
    }
    return "?";
}

// The payload is written by kind because the unused members still hold their defaults: a ready
// phase would otherwise print cloudDisclosure. A replaced session prints as
// "sessionInterruption(replaced)".
std::ostream& operator<<(std::ostream& stream, const ProductPhase& phase)
{
    stream << debugName(phase.kind());
    if (phase.kind() == ProductPhase::Kind::onboarding)
        stream << '(' << debugName(phase.step()) << ')';
    else if (phase.kind() == ProductPhase::Kind::sessionInterruption)
        stream << '(' << debugName(phase.interruption()) << ')';
    return stream;
}

} // namespace vantro
