#pragma once

#include "Platform/Accessibility/AccessibleElementAttributes.h"

#include <QtGlobal>

class QWidget;

namespace vantro {

// The roles the focus rules speak of ("AXTextField", "AXTextArea", a secure subrole for
// password fields, …), for our own widgets and for AT-SPI roles.

// Our own widget as the rules see other applications' objects.
AccessibleElementAttributes ownWidgetAttributes(QWidget* widget);

// The role (and for password fields the subrole) for an AT-SPI role; a role the rules do not
// name keeps its number ("atspi:<n>").
void describeRole(quint32 role, AccessibleElementAttributes& result);

} // namespace vantro
