#pragma once

#include "Diagnostics/DiagnosticStage.h"
#include "Domain/DictationFailure.h"

#include <exception>
#include <utility>
#include <variant>

namespace vantro {

// A step of a dictation that failed at a collaborator: what it threw, the step, and the
// failure it stands for when the error itself carries no more precise meaning.
struct DictationStepFailure {
    std::exception_ptr error;
    DiagnosticStage stage;
    DictationFailure fallback;
};

// How a step of the current dictation that awaited its collaborators ended: done (with its
// value), failed at a collaborator, or stale. A stale step found its dictation gone when it
// resumed (cancelled, released, or the engine destroyed): whoever awaited it must touch
// nothing, not even the engine, and return.
template <typename T = std::monostate> class DictationStepOutcome {
public:
    static DictationStepOutcome done(T value = {}) { return DictationStepOutcome(std::move(value)); }
    static DictationStepOutcome stale() { return DictationStepOutcome(Stale {}); }
    static DictationStepOutcome failed(
        std::exception_ptr error, DiagnosticStage stage, DictationFailure fallback)
    {
        return DictationStepOutcome(DictationStepFailure { std::move(error), stage, fallback });
    }

    bool isStale() const { return std::holds_alternative<Stale>(m_outcome); }
    // The failure, or null when the step did not fail.
    const DictationStepFailure* failure() const { return std::get_if<DictationStepFailure>(&m_outcome); }
    // The value of a step that is done.
    T& value() { return std::get<T>(m_outcome); }

private:
    struct Stale { };

    template <typename Alternative>
    explicit DictationStepOutcome(Alternative alternative)
        : m_outcome(std::move(alternative))
    {
    }

    std::variant<Stale, DictationStepFailure, T> m_outcome;
};

} // namespace vantro
