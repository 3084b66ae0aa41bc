#pragma once

#include "Services/PasteRestoreScheduling.h"

#include <QList>

#include <chrono>
#include <functional>
#include <utility>

namespace vantro {

// Keeps scheduled operations until the test runs them.
class FakePasteRestoreScheduler final : public PasteRestoreScheduling {
public:
    void schedule(std::chrono::duration<double> after, std::function<void()> operation) override
    {
        delays.append(after.count());
        operations.append(std::move(operation));
    }

    // Runs every operation scheduled so far, oldest first.
    void runAll()
    {
        const QList<std::function<void()>> due = std::exchange(operations, {});
        for (const auto& operation : due)
            operation();
    }

    QList<double> delays;
    QList<std::function<void()>> operations;
};

} // namespace vantro
