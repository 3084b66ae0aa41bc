#pragma once

#include <spawn.h>

namespace vantro {

// posix_spawn attributes for a process that outlives the application (the clipboard keeper, the
// release started after an update): no signal blocked, every signal at its default, as a fresh
// launch would have them. It stays in the application's session: on Linux a new session is also
// a new scheduling group (autogroup), and on a loaded machine such a group's threads were seen
// runnable for a minute without running. With `ownProcessGroup`, it gets a process group of its
// own, so that nothing aimed at the application's group, or sent by its terminal to the
// foreground group, reaches it.
class OutlivingSpawnAttributes {
public:
    explicit OutlivingSpawnAttributes(bool ownProcessGroup);
    OutlivingSpawnAttributes(const OutlivingSpawnAttributes&) = delete;
    OutlivingSpawnAttributes& operator=(const OutlivingSpawnAttributes&) = delete;
    ~OutlivingSpawnAttributes();

    // Nothing when the attributes could not be made.
    const posix_spawnattr_t* get() const { return m_valid ? &m_attributes : nullptr; }

private:
    posix_spawnattr_t m_attributes;
    bool m_initialised = false;
    bool m_valid = false;
};

} // namespace vantro
