/*
 * Turns the fixed-size machine field of uname() into a string, empty when the call fails.
 */
#include "Permissions/HardwareSupport.h"

#include <QByteArray>

#include <sys/utsname.h>

namespace vantro {

QString HardwareSupport::machineArchitecture(const std::optional<QByteArray>& machineField)
{
    if (!machineField)
        return {};
    // The caller passes the whole array: "x86_64" followed by zero bytes gives 6 here, and the
    // left six bytes remain.
    const qsizetype end = machineField->indexOf('\0');
    return QString::fromUtf8(end < 0 ? *machineField : machineField->left(end));
}

QString HardwareSupport::currentMachineArchitecture()
{
    struct utsname name { };
    if (::uname(&name) != 0)
        return machineArchitecture(std::nullopt);
    return machineArchitecture(QByteArray(name.machine, sizeof(name.machine)));
}

} // namespace vantro
