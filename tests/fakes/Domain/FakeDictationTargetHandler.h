#pragma once

#include "Domain/DictationTargetHandling.h"
#include "Support/FakeCallLog.h"
#include "support/Gate.h"

#include <deque>
#include <memory>
#include <vector>

namespace vantro::test {

// A DictationTargetHandling that answers capture() at once from a queue of outcomes (then a
// fixed one), insert() with a configurable result, and logs "target.capture", "target.insert"
// and "target.discard".
class FakeDictationTargetHandler final : public DictationTargetHandling {
public:
    explicit FakeDictationTargetHandler(std::shared_ptr<FakeCallLog> log);

    QCoro::Task<DictationTargetCaptureOutcome> capture() override;
    QCoro::Task<bool> insert(const QString& text, const DictationTarget& target) override;
    void discard(const DictationTarget& target) override;
    void followFocus(bool armed) override { followed.push_back(armed); }
    // Marks every paste step at the moment of the last insert() call.
    void markInsertionSteps(DictationLatency& latency) const override;

    // When set, capture() waits here after it is logged (the application is slow to answer).
    Gate* captureGate = nullptr;
    // Outcomes for the next capture() calls; afterwards `defaultOutcome`.
    std::deque<DictationTargetCaptureOutcome> outcomes;
    DictationTargetCaptureOutcome defaultOutcome;
    // Results for the next insert() calls; afterwards `defaultInsertResult`.
    std::deque<bool> insertResults;
    bool defaultInsertResult = true;

    struct Insertion {
        QString text;
        DictationTarget target;
    };
    std::vector<Insertion> insertions;
    std::vector<DictationTarget> discarded;
    std::vector<DictationTarget> captured; // targets handed out
    int captureCount = 0;
    // Each followFocus() in order.
    std::vector<bool> followed;
    std::optional<DictationLatency::Instant> lastInsertAt;

    static DictationTarget makeTarget(int n);

private:
    std::shared_ptr<FakeCallLog> m_log;
};

} // namespace vantro::test
