#pragma once

#include <exception>

namespace vantro {

// Why the current input device could not be named.
class VantroInputDeviceError : public std::exception {
public:
    enum class Code {
        unavailable, // reading the default device, its identifier or its name failed
        invalidIdentity, // the reads succeeded but named no device, or gave an empty text
    };

    explicit VantroInputDeviceError(Code code) : m_code(code) { }

    Code code() const { return m_code; }
    const char* what() const noexcept override;

private:
    Code m_code;
};

} // namespace vantro
