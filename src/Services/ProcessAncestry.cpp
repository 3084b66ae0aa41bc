#include "Services/ProcessAncestry.h"

#include "Platform/Process/ProcessTable.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace vantro::ProcessAncestry {

QList<qint32> chain(qint32 processIdentifier, const ParentLookup& parentOf)
{
    QList<qint32> result;
    if (processIdentifier < 2)
        return result;
    QSet<qint32> visited;
    qint32 current = processIdentifier;
    while (!visited.contains(current)) {
        visited.insert(current);
        result.append(current);
        if (result.size() >= walkLimit)
            break;
        const std::optional<qint32> parent = parentOf(current);
        if (!parent || *parent == 0 || *parent == 1 || *parent == current)
            break;
        current = *parent;
    }
    return result;
}

namespace {

bool reaches(qint32 from, qint32 to, const ParentLookup& parentOf)
{
    QSet<qint32> visited;
    qint32 current = from;
    for (int step = 0; step < walkLimit; ++step) {
        if (visited.contains(current))
            return false;
        visited.insert(current);
        const std::optional<qint32> parent = parentOf(current);
        if (!parent || *parent == 0 || *parent == current)
            return false;
        if (*parent == to)
            return true;
        current = *parent;
    }
    return false;
}

} // namespace

bool related(qint32 first, qint32 second, const ParentLookup& parentOf)
{
    if (first == second)
        return true;
    if (first < 1 || second < 1)
        return false;
    return reaches(first, second, parentOf) || reaches(second, first, parentOf);
}

QList<qint32> focusQueryCandidates(const QList<qint32>& preferredProcessIdentifiers,
    qint32 canonicalApplicationProcessIdentifier, const QList<qint32>& allProcessIdentifiers,
    const ParentLookup& parentOf)
{
    const qint32 canonical = canonicalApplicationProcessIdentifier;
    QList<qint32> result;
    if (canonical < 2)
        return result;
    for (const qint32 pid : preferredProcessIdentifiers) {
        if (pid > 1 && !result.contains(pid))
            result.append(pid);
    }
    QList<std::pair<int, qint32>> descendants; // (depth, pid)
    for (const qint32 candidate : allProcessIdentifiers) {
        if (candidate < 2 || candidate == canonical || result.contains(candidate))
            continue;
        QSet<qint32> visited;
        qint32 current = candidate;
        int depth = 1;
        while (!visited.contains(current)) {
            visited.insert(current);
            const std::optional<qint32> parent = parentOf(current);
            if (!parent || *parent < 1 || *parent == current)
                break;
            if (*parent == canonical) {
                descendants.append({ depth, candidate });
                break;
            }
            current = *parent;
            if (++depth > walkLimit)
                break;
        }
    }
    std::sort(descendants.begin(), descendants.end());
    for (const auto& [depth, pid] : descendants) {
        if (!result.contains(pid))
            result.append(pid);
    }
    return result;
}

ParentLookup parentLookup(ProcessTable& table)
{
    return [&table](qint32 pid) { return table.parentOf(pid); };
}

} // namespace vantro::ProcessAncestry
