#pragma once

#include <QString>

namespace vantro {

// Shows a notification through the desktop's notification server on the session bus, where
// there is one. A server that does not answer within a second is not waited for.
void notifyDesktop(
    const QString& applicationName, const QString& icon, const QString& summary, const QString& body);

} // namespace vantro
