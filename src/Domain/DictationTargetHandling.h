#pragma once

#include "Domain/DictationLatency.h"
#include "Domain/DictationTarget.h"
#include "Domain/DictationTargetCaptureOutcome.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vantro {

// The text field that receives a dictation's result. A capture completes once the handler
// knows where the focus is (it may ask other applications, never on the main thread); discard
// is synchronous; an insertion completes once the target has taken the text or the attempt has
// given up. Main thread only.
class DictationTargetHandling {
public:
    virtual ~DictationTargetHandling() = default;

    // Called once per insertion dictation before its session starts, and again for each
    // retry of a failed insertion.
    virtual QCoro::Task<DictationTargetCaptureOutcome> capture() = 0;

    // True when the target took the text; false leaves it to the result-fallback window.
    virtual QCoro::Task<bool> insert(const QString& text, const DictationTarget& target) = 0;

    // Releases whatever the handler keeps for the target; unknown targets are ignored.
    virtual void discard(const DictationTarget& target) = 0;

    // Told when the dictation shortcut is armed and when it is no longer: a handler that
    // follows the desktop's focus does so only while a press can come.
    virtual void followFocus(bool armed) { (void)armed; }

    // Marks in `latency` the steps the last insertion passed (the check, the clipboard, the
    // keystroke, the fetch, the restore); a handler that does not time them marks nothing.
    virtual void markInsertionSteps(DictationLatency& latency) const { (void)latency; }
};

} // namespace vantro
