/*
 * Returns a TransportSecurityPolicy constructed with true, the same on each call.
 */
#include "support/PlaintextLoopbackPermit.h"

namespace vantro {

TransportSecurityPolicy PlaintextLoopbackPermit::policy()
{
    return TransportSecurityPolicy(true);
}

} // namespace vantro
