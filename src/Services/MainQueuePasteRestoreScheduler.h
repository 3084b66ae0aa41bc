#pragma once

#include "Services/PasteRestoreScheduling.h"

#include <QObject>

#include <memory>

namespace vantro {

// A single-shot timer per operation on the main thread's event loop. The delay is cut to
// whole milliseconds, a negative one counts as zero; operations still waiting when the
// scheduler is destroyed are dropped.
class MainQueuePasteRestoreScheduler final : public PasteRestoreScheduling {
public:
    MainQueuePasteRestoreScheduler();
    ~MainQueuePasteRestoreScheduler() override;

    void schedule(std::chrono::duration<double> after, std::function<void()> operation) override;

private:
    std::unique_ptr<QObject> m_context;
};

} // namespace vantro
