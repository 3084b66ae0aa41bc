#pragma once

#include "Platform/Process/ProcessTable.h"

#include <QMap>

#include <functional>

namespace vantro {

// A process table given as child → parent; the order of allProcessIdentifiers() is
// `order` when set, otherwise ascending.
class FakeProcessTable final : public ProcessTable {
public:
    QList<qint32> allProcessIdentifiers() override
    {
        if (!order.isEmpty())
            return order;
        QList<qint32> all;
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.key() > 1)
                all.append(it.key());
        }
        return all;
    }
    std::optional<qint32> parentOf(qint32 processIdentifier) override
    {
        ++lookups;
        if (reading)
            reading();
        const auto it = parents.constFind(processIdentifier);
        if (processIdentifier < 1 || it == parents.cend() || *it == 0)
            return std::nullopt;
        return *it;
    }

    QMap<qint32, qint32> parents;
    QList<qint32> order;
    int lookups = 0;
    // Runs at each parent read (a fake clock's advance: a read of the real table takes time).
    std::function<void()> reading;
};

} // namespace vantro
