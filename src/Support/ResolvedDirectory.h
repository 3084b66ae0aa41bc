#pragma once

#include <QString>

namespace vantro {

// Where a folder of the user's own choice really is. A home folder reached through a link (as
// where /home itself is a link) or a linked ~/.local is the user's setup, not an attack: the
// base of a private folder is resolved once here, and the secure file layer then refuses any
// link below it.
class ResolvedDirectory {
public:
    ResolvedDirectory() = delete;

    // The absolute path with its longest existing leading part resolved to its real location
    // (every link and "." or ".." followed); the missing rest is appended as it was given,
    // cleaned. A relative or empty path is returned cleaned, unresolved.
    static QString resolve(const QString& absolutePath);

    // The user's state folder, resolved: $XDG_STATE_HOME when it is an absolute path, else
    // $HOME/.local/state.
    static QString stateHome();
};

} // namespace vantro
