#pragma once

#include "Domain/DictationTarget.h"

#include <optional>

namespace vantro {

// The result of DictationTargetHandling::capture(): a captured target, no usable target
// (the dictation still runs and its text ends in the result-fallback window), or a target
// that must not receive dictated text (the dictation fails at once).
class DictationTargetCaptureOutcome {
public:
    enum class Kind { captured, unavailable, blocked };

    static DictationTargetCaptureOutcome captured(DictationTarget target) { return { Kind::captured, target }; }
    static DictationTargetCaptureOutcome unavailable() { return { Kind::unavailable, std::nullopt }; }
    static DictationTargetCaptureOutcome blocked() { return { Kind::blocked, std::nullopt }; }

    Kind kind() const { return m_kind; }
    // Set only for `captured`.
    const std::optional<DictationTarget>& target() const { return m_target; }

    friend bool operator==(const DictationTargetCaptureOutcome&, const DictationTargetCaptureOutcome&) = default;

private:
    DictationTargetCaptureOutcome(Kind kind, std::optional<DictationTarget> target)
        : m_kind(kind)
        , m_target(target)
    {
    }

    Kind m_kind;
    std::optional<DictationTarget> m_target;
};

} // namespace vantro
