#pragma once

#include "Domain/CapturedTarget.h"

#include <variant>

namespace vantro {

// The capture component's answer, case for case the engine's DictationTargetCaptureOutcome:
// a captured target, no usable target, or a target that must not receive dictated text.
class TargetCaptureOutcome {
public:
    struct Unavailable {
        friend bool operator==(Unavailable, Unavailable) = default;
    };
    struct Blocked {
        friend bool operator==(Blocked, Blocked) = default;
    };

    static TargetCaptureOutcome captured(CapturedTarget target) { return TargetCaptureOutcome(target); }
    static TargetCaptureOutcome unavailable() { return TargetCaptureOutcome(Unavailable {}); }
    static TargetCaptureOutcome blocked() { return TargetCaptureOutcome(Blocked {}); }

    // The target for `captured`, null otherwise.
    const CapturedTarget* target() const { return std::get_if<CapturedTarget>(&m_value); }
    bool isUnavailable() const { return std::holds_alternative<Unavailable>(m_value); }
    bool isBlocked() const { return std::holds_alternative<Blocked>(m_value); }

    friend bool operator==(const TargetCaptureOutcome&, const TargetCaptureOutcome&) = default;

private:
    using Value = std::variant<CapturedTarget, Unavailable, Blocked>;
    explicit TargetCaptureOutcome(Value value)
        : m_value(value)
    {
    }

    Value m_value;
};

} // namespace vantro
