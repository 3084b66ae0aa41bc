#pragma once

#include <QByteArrayView>

#include <exception>

namespace vantro {

// The shape every audio frame on its way to a speech service must have: 1 to 6,400 bytes
// (0.2 s of 16 kHz mono 16-bit audio) and a whole number of 16-bit samples. The capture
// checks every converted chunk with it before framing, and the engine's pump checks every
// frame before it is sent, so both refuse the same frames with the same error.
namespace AudioFramePolicy {

inline constexpr qsizetype maximumFrameBytes = 6400;

class Error : public std::exception {
public:
    enum Code { invalidFrame };

    explicit Error(Code code = invalidFrame)
        : m_code(code)
    {
    }
    Code code() const { return m_code; }
    const char* what() const noexcept override { return "invalid audio frame"; }
    friend bool operator==(const Error& a, const Error& b) { return a.m_code == b.m_code; }

private:
    Code m_code;
};

// Whether `frame` keeps the policy, for callers that report a broken frame in their own terms.
bool isValid(QByteArrayView frame);

// Throws Error(Error::invalidFrame) when `frame` breaks the policy; otherwise does nothing.
void validate(QByteArrayView frame);

} // namespace AudioFramePolicy

} // namespace vantro
