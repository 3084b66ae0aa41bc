/*
 * Clears the process's dumpable flag through prctl, which returns 0 on success.
 */
#include "Support/ProcessHardening.h"

#include <sys/prctl.h>

namespace vantro {

bool disableCoreDumps()
{
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace vantro
