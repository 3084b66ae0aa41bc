#pragma once

#include "App/DictationTarget.h"
#include "App/DictationTargetCaptureOutcome.h"

#include <QString>

namespace vantro {

// The text field that receives a dictation's result. All three operations are synchronous
// and are called on the main thread only.
class DictationTargetHandling {
public:
    virtual ~DictationTargetHandling() = default;

    // Called once per insertion dictation before its session starts, and again for each
    // retry of a failed insertion.
    virtual DictationTargetCaptureOutcome capture() = 0;

    // True when the text was written into the target.
    virtual bool insert(const QString& text, const DictationTarget& target) = 0;

    // Releases whatever the handler keeps for the target; unknown targets are ignored.
    virtual void discard(const DictationTarget& target) = 0;
};

} // namespace vantro
