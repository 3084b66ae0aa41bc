/*
 * Scripts capture and insertion: each call is logged and then takes the front entry of its queue,
 * or the default once the queue is empty. Targets handed out, inserted into and discarded are kept
 * for the test to compare.
 */
#include "Domain/FakeDictationTargetHandler.h"

namespace vantro::test {

DictationTarget FakeDictationTargetHandler::makeTarget(int n)
{
    // makeTarget(2) has 2 in the first UUID field and 1002 as its second member, so different n
    // give different targets.
    return { QUuid(static_cast<uint>(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1000 + n };
}

FakeDictationTargetHandler::FakeDictationTargetHandler(std::shared_ptr<FakeCallLog> log)
    : defaultOutcome(DictationTargetCaptureOutcome::captured(makeTarget(0)))
    , m_log(std::move(log))
{
}

QCoro::Task<DictationTargetCaptureOutcome> FakeDictationTargetHandler::capture()
{
    m_log->add("target.capture");
    ++captureCount;
    if (captureGate)
        co_await captureGate->wait();
    // Chosen after the gate, so the outcome can be changed while capture() waits.
    DictationTargetCaptureOutcome outcome = defaultOutcome;
    if (!outcomes.empty()) {
        outcome = outcomes.front();
        outcomes.pop_front();
    }
    if (outcome.target())
        captured.push_back(*outcome.target());
    co_return outcome;
}

QCoro::Task<bool> FakeDictationTargetHandler::insert(const QString& text, const DictationTarget& target)
{
    m_log->add("target.insert");
    lastInsertAt = std::chrono::steady_clock::now();
    insertions.push_back({ text, target });
    if (!insertResults.empty()) {
        const bool result = insertResults.front();
        insertResults.pop_front();
        co_return result;
    }
    co_return defaultInsertResult;
}

void FakeDictationTargetHandler::discard(const DictationTarget& target)
{
    m_log->add("target.discard");
    discarded.push_back(target);
}

void FakeDictationTargetHandler::markInsertionSteps(DictationLatency& latency) const
{
    using Step = DictationLatency::Step;
    if (!lastInsertAt)
        return;
    // All five steps get the same instant, so the time between them is zero.
    for (const Step step : { Step::targetChecked, Step::clipboardSet, Step::keystrokePosted,
             Step::textFetched, Step::clipboardRestored })
        latency.mark(step, *lastInsertAt);
}

} // namespace vantro::test
