#pragma once

#include "Validation/CapturedTarget.h"
#include "Validation/TargetCaptureOutcome.h"

#include <QString>

namespace vantro {

// The capture component as the engine adapter sees it: remember the focused text target,
// insert text into a remembered target, forget one. Synchronous, main thread only.
class TargetHandling {
public:
    virtual ~TargetHandling() = default;

    virtual TargetCaptureOutcome capture() = 0;
    // True only when the paste keystroke was posted.
    virtual bool insert(const QString& text, const CapturedTarget& target) = 0;
    virtual void discard(const CapturedTarget& target) = 0;
};

} // namespace vantro
