#pragma once

#include "Domain/DictationTargetHandling.h"

namespace vantro {

// The text target of a build without a service configuration: never captures, never writes.
class ProductUnavailableTarget final : public DictationTargetHandling {
public:
    QCoro::Task<DictationTargetCaptureOutcome> capture() override
    {
        co_return DictationTargetCaptureOutcome::unavailable();
    }
    QCoro::Task<bool> insert(const QString&, const DictationTarget&) override { co_return false; }
    void discard(const DictationTarget&) override { }
};

} // namespace vantro
