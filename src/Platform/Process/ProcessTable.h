#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace vantro {

// The running processes and who started whom.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Every process identifier greater than 1, in the system's order; empty when unreadable.
    virtual QList<qint32> allProcessIdentifiers() = 0;
    // The parent; nothing for identifiers below 1, unreadable processes and a parent of 0.
    virtual std::optional<qint32> parentOf(qint32 processIdentifier) = 0;
};

} // namespace vantro
