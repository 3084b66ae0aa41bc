#include "Services/AccessibilityTargetHandler.h"

#include "Domain/TargetHandling.h"

namespace vantro {

AccessibilityTargetHandler::AccessibilityTargetHandler(std::shared_ptr<TargetHandling> base)
    : m_base(std::move(base))
{
}

DictationTargetCaptureOutcome AccessibilityTargetHandler::capture()
{
    const TargetCaptureOutcome outcome = m_base->capture();
    if (const CapturedTarget* target = outcome.target())
        return DictationTargetCaptureOutcome::captured({ target->id, target->processIdentifier });
    if (outcome.isBlocked())
        return DictationTargetCaptureOutcome::blocked();
    return DictationTargetCaptureOutcome::unavailable();
}

QCoro::Task<bool> AccessibilityTargetHandler::insert(const QString& text, const DictationTarget& target)
{
    const std::shared_ptr<TargetHandling> base = m_base;
    co_return co_await base->insert(text, { target.id, target.processIdentifier });
}

void AccessibilityTargetHandler::discard(const DictationTarget& target)
{
    m_base->discard({ target.id, target.processIdentifier });
}

void AccessibilityTargetHandler::markInsertionSteps(DictationLatency& latency) const
{
    using Step = DictationLatency::Step;
    const PasteStepTimes steps = m_base->lastInsertionSteps();
    latency.mark(Step::targetChecked, steps.targetChecked);
    latency.mark(Step::clipboardSet, steps.clipboardSet);
    latency.mark(Step::keystrokePosted, steps.keystrokePosted);
    latency.mark(Step::textFetched, steps.textFetched);
    latency.mark(Step::clipboardRestored, steps.clipboardRestored);
}

} // namespace vantro
