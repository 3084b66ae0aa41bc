/*
 * Walks up process parents through a caller-supplied lookup to list ancestors, to test whether one
 * of two processes descends from the other, and to order the descendants of an application's
 * process. The walks see only what the lookup returns, and a missing parent ends them.
 * parentLookup() passes on the table's own answers, while windowBoundedParentLookup() withholds
 * parents with no window owner at or above them, so the same walk can end sooner.
 */
#include "Services/ProcessAncestry.h"

#include "Platform/Process/ProcessTable.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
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
        // Tested after the append, so the list holds at most 32 identifiers, the starting process
        // included.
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

// Compares each parent with `to` before stepping onto it. Unlike chain() it does not stop at 1, so
// identifier 1 can still be matched as `to`.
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
    // Either one may be the ancestor, so both directions are tried; two siblings reach neither way
    // and count as unrelated.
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
        // The canonical process itself is listed only when the preferred identifiers contain it.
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
            // Depth counts the steps up to the canonical process, 1 for a direct child; a
            // descendant 32 steps below is still found, one at 33 is not.
            if (++depth > walkLimit)
                break;
        }
    }
    // Pairs sort by depth first: with canonical 100, children 120 and 130, and 110 started by 120,
    // the order is 120, 130, 110.
    std::sort(descendants.begin(), descendants.end());
    for (const auto& [depth, pid] : descendants) {
        if (!result.contains(pid))
            result.append(pid);
    }
    return result;
}

ParentLookup parentLookup(ProcessTable& table)
{
    // Holds the table by reference, so the table must outlive the lookup and its copies.
    return [&table](qint32 pid) { return table.parentOf(pid); };
}

ParentLookup windowBoundedParentLookup(ProcessTable& table, const QList<qint32>& windowOwners)
{
    // Without owners the boundary test would refuse every parent and cut each chain to one
    // process.
    if (windowOwners.isEmpty())
        return parentLookup(table);
    struct Memo {
        QSet<qint32> owners;
        QHash<qint32, std::optional<qint32>> parents;
        QHash<qint32, bool> ownerAtOrAbove;
    };
    // Shared, so that copies of the returned lookup keep using the same remembered answers.
    auto memo = std::make_shared<Memo>();
    memo->owners = QSet<qint32>(windowOwners.cbegin(), windowOwners.cend());
    const auto parent = [&table, memo](qint32 pid) {
        const auto found = memo->parents.constFind(pid);
        if (found != memo->parents.cend())
            return *found;
        const std::optional<qint32> value = table.parentOf(pid);
        memo->parents.insert(pid, value);
        return value;
    };
    const auto ownerAtOrAbove = [memo, parent](qint32 pid) {
        QList<qint32> walked;
        bool answer = false;
        qint32 current = pid;
        for (int step = 0; step < walkLimit; ++step) {
            const auto known = memo->ownerAtOrAbove.constFind(current);
            if (known != memo->ownerAtOrAbove.cend()) {
                answer = *known;
                break;
            }
            walked.append(current);
            if (memo->owners.contains(current)) {
                answer = true;
                break;
            }
            const std::optional<qint32> next = parent(current);
            if (!next || *next < 2 || *next == current || walked.contains(*next))
                break;
            current = *next;
        }
        // Every process passed on the way up gets the same answer, because an owner found above
        // one of them is above all those below it; later walks stop at the first remembered
        // process.
        for (const qint32 visited : walked)
            memo->ownerAtOrAbove.insert(visited, answer);
        return answer;
    };
    // The test is made on the parent, not on `pid`. If terminal 200 owns a window, its parent 150
    // has no owner at or above it, and 220 runs under shell 210 in that terminal, chain(220) gives
    // 220, 210, 200.
    return [parent, ownerAtOrAbove](qint32 pid) -> std::optional<qint32> {
        const std::optional<qint32> value = parent(pid);
        if (!value || !ownerAtOrAbove(*value))
            return std::nullopt;
        return value;
    };
}

} // namespace vantro::ProcessAncestry
