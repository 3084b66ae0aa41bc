#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vantro {

// The machine architecture, for the diagnostic report.
class HardwareSupport {
public:
    HardwareSupport() = delete;

    // uname()'s machine field ("x86_64", "aarch64"); empty when it cannot be read. Any
    // thread.
    static QString currentMachineArchitecture();
    // The same from a given reading (nothing: the query failed); the bytes up to the first
    // zero byte, decoded as UTF-8 with invalid sequences replaced.
    static QString machineArchitecture(const std::optional<QByteArray>& machineField);
};

} // namespace vantro
