#pragma once

#include "Product/ProductOnboardingStep.h"
#include "Product/ProductSessionInterruption.h"

#include <ostream>

namespace vantro {

// Where the user stands in the product; decides which screen the main window shows. Two
// phases are equal when the case and the payload are.
class ProductPhase {
public:
    enum class Kind {
        launching, // not yet decided; the loading screen
        signedOut, // the sign-in screen
        onboarding, // payload: the step
        sessionInterruption, // payload: why the session ended
        ready, // dictation is offered
        setupUnavailable, // no usable service configuration
    };

    static ProductPhase launching() { return ProductPhase(Kind::launching); }
    static ProductPhase signedOut() { return ProductPhase(Kind::signedOut); }
    static ProductPhase onboarding(ProductOnboardingStep step)
    {
        ProductPhase phase(Kind::onboarding);
        phase.m_step = step;
        return phase;
    }
    static ProductPhase sessionInterruption(ProductSessionInterruption interruption)
    {
        ProductPhase phase(Kind::sessionInterruption);
        phase.m_interruption = interruption;
        return phase;
    }
    static ProductPhase ready() { return ProductPhase(Kind::ready); }
    static ProductPhase setupUnavailable() { return ProductPhase(Kind::setupUnavailable); }

    Kind kind() const { return m_kind; }
    // The payload; each accessor answers only for its own case (a fixed value otherwise).
    ProductOnboardingStep step() const { return m_step; }
    ProductSessionInterruption interruption() const { return m_interruption; }

    bool isOnboarding(ProductOnboardingStep step) const
    {
        return m_kind == Kind::onboarding && m_step == step;
    }

    friend bool operator==(const ProductPhase&, const ProductPhase&) = default;
    // "onboarding(voiceTest)", "ready".
    friend std::ostream& operator<<(std::ostream& stream, const ProductPhase& phase);
    friend void PrintTo(const ProductPhase& phase, std::ostream* stream) { *stream << phase; }

private:
    explicit ProductPhase(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    ProductOnboardingStep m_step = ProductOnboardingStep::cloudDisclosure;
    ProductSessionInterruption m_interruption = ProductSessionInterruption::expired;
};

const char* debugName(ProductPhase::Kind kind);

} // namespace vantro
