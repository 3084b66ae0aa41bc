#pragma once

#include "Domain/DictationTargetHandling.h"

#include <memory>

namespace vantro {

class TargetHandling;

// The capture component as the dictation engine's text-target collaborator: outcomes and
// targets are handed across field for field.
class AccessibilityTargetHandler final : public DictationTargetHandling {
public:
    explicit AccessibilityTargetHandler(std::shared_ptr<TargetHandling> base);

    DictationTargetCaptureOutcome capture() override;
    QCoro::Task<bool> insert(const QString& text, const DictationTarget& target) override;
    void discard(const DictationTarget& target) override;
    void markInsertionSteps(DictationLatency& latency) const override;

private:
    std::shared_ptr<TargetHandling> m_base;
};

} // namespace vantro
