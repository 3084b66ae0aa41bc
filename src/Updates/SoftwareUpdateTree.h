#pragma once

#include <QHash>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace vantro {

// Walks and removes directory trees relative to directory descriptors, never following a
// symbolic link: a link met on the way is itself listed or removed, never what it points to.
struct SoftwareUpdateTree {
    // Trees deeper than this are not walked (the walk fails).
    static constexpr int maximumDepth = 64;

    // Removes the entry `name` of `directory` and, when it is a directory, everything in it.
    // A directory of this user's that withholds its owner's rights (read-only, or mode 0) is
    // given them back first, so a tree this user may remove is removed whole. False when
    // something could not be removed (what could be is gone).
    static bool removeAt(int directory, const QString& name);

    // The path, relative to `directory`, of every entry that is not a directory (files, links
    // and anything else), sorted; the relative path of every directory, sorted; and the mode
    // (file type and permission bits) of each. Nothing when the tree cannot be read whole.
    struct Listing {
        QStringList files;
        QStringList directories;
        QHash<QString, mode_t> modes;
    };
    static std::optional<Listing> list(int directory);
};

} // namespace vantro
