#pragma once

#include "Domain/CapturedTarget.h"
#include "Domain/PasteStepTimes.h"
#include "Domain/TargetCaptureOutcome.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vantro {

// The capture component as the engine adapter sees it: remember the focused text target,
// insert text into a remembered target, forget one. Main thread only.
class TargetHandling {
public:
    virtual ~TargetHandling() = default;

    virtual TargetCaptureOutcome capture() = 0;
    // True only when the target took the text.
    virtual QCoro::Task<bool> insert(const QString& text, const CapturedTarget& target) = 0;
    virtual void discard(const CapturedTarget& target) = 0;
    // When the last insertion passed each of its steps; empty before the first.
    virtual PasteStepTimes lastInsertionSteps() const { return {}; }
};

} // namespace vantro
