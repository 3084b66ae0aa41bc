#pragma once

#include <QString>

#include <atspi/atspi.h>

namespace vantro::test {

// A string the accessibility library handed over, as text; the library's copy is freed.
inline QString takeAtspiText(gchar* value)
{
    const QString text = value ? QString::fromUtf8(value) : QString();
    g_free(value);
    return text;
}

// Whether `element` has `state` now; false when it cannot say.
inline bool hasAtspiState(AtspiAccessible* element, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(element);
    if (!states)
        return false;
    const bool present = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return present;
}

} // namespace vantro::test
