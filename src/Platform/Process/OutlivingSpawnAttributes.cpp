/*
 * Fills a posix_spawn attribute object in the constructor and frees it in the destructor, keeping
 * "was initialised" apart from "is fit to use".
 */
#include "Platform/Process/OutlivingSpawnAttributes.h"

#include <csignal>

namespace vantro {

OutlivingSpawnAttributes::OutlivingSpawnAttributes(bool ownProcessGroup)
{
    m_initialised = posix_spawnattr_init(&m_attributes) == 0;
    if (!m_initialised)
        return;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownProcessGroup) {
        // Group 0 makes the child leader of a new group numbered by its own pid.
        posix_spawnattr_setpgroup(&m_attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    // The mask and default set take effect only through their flags.
    m_valid = posix_spawnattr_setsigmask(&m_attributes, &none) == 0
        && posix_spawnattr_setsigdefault(&m_attributes, &all) == 0
        && posix_spawnattr_setflags(&m_attributes, flags) == 0;
}

OutlivingSpawnAttributes::~OutlivingSpawnAttributes()
{
    if (m_initialised)
        posix_spawnattr_destroy(&m_attributes);
}

} // namespace vantro
