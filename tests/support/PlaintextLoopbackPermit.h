#pragma once

#include "Support/TransportSecurityPolicy.h"

namespace vantro {

// The only maker of the policy that lets "http" and "ws" reach 127.0.0.1. It lives in the
// test support library so no product target can link it.
class PlaintextLoopbackPermit {
public:
    static TransportSecurityPolicy policy();
};

} // namespace vantro
