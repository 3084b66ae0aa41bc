#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace vantro {

class ProcessTable;

// Which processes belong to the application in front. Applications often draw their
// windows from a child process, and programs started in a terminal belong to it; these
// walks relate such processes to the one application process they descend from. Every
// walk is bounded (32 steps) and stops at a repeated identifier, so a cyclic or changing
// process table cannot hang it.
namespace ProcessAncestry {

inline constexpr int walkLimit = 32;

using ParentLookup = std::function<std::optional<qint32>(qint32)>;

// The process and its ancestors below the init process (1), nearest first; empty for
// identifiers below 2. The last element is the canonical application process.
QList<qint32> chain(qint32 processIdentifier, const ParentLookup& parentOf);

// Equal, or one reaches the other by walking up its parents.
bool related(qint32 first, qint32 second, const ParentLookup& parentOf);

// The chain (preferred) without repeats and identifiers below 2, then every descendant of
// the canonical process ordered by depth and then identifier.
QList<qint32> focusQueryCandidates(const QList<qint32>& preferredProcessIdentifiers,
    qint32 canonicalApplicationProcessIdentifier, const QList<qint32>& allProcessIdentifiers,
    const ParentLookup& parentOf);

ParentLookup parentLookup(ProcessTable& table);

// The parent lookup of an application boundary: a process's parent counts only while it,
// or one of its own ancestors, owns a top-level window. On Linux every application
// descends from some session process (the session manager, systemd --user, a launcher);
// without the boundary all applications would be one family and a switch between them
// would go unnoticed. With it the chain ends at the highest process that owns a window:
// the terminal for a program started in it, the application itself otherwise. Parents are
// read once per lookup object. An empty owner list leaves the table's lookup unchanged.
ParentLookup windowBoundedParentLookup(ProcessTable& table, const QList<qint32>& windowOwners);

} // namespace ProcessAncestry
} // namespace vantro
