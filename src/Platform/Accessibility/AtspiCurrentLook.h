#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <QDeadlineTimer>

#include <optional>

namespace vantro {

class AtspiBus;

// An object as it is at this moment: its role, interfaces, states and object attributes, all
// asked at once (one wait for the four answers) and nothing taken from an earlier answer. An
// entry that starts hiding its text keeps its path and changes its role or its input type, so
// what was read of it a moment ago says nothing about it now. Nothing when any of the four
// answers did not come by `deadline`, or the object is gone (DEFUNCT, or unknown to its
// application).
std::optional<AtspiObjectFacts> atspiObjectNow(
    AtspiBus& bus, const AccessibleElement& element, const QDeadlineTimer& deadline);

} // namespace vantro
