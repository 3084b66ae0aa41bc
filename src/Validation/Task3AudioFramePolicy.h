#pragma once

#include <QByteArrayView>

#include <exception>

namespace vantro {

// The shape every audio frame on its way to a speech service must have: 1 to 6400 bytes
// (0.2 s of 16 kHz mono 16-bit audio) and a whole number of 16-bit samples.
class Task3AudioFramePolicy {
public:
    static constexpr qsizetype maximumFrameBytes = 6400;

    class Error : public std::exception {
    public:
        enum class Code { invalidFrame };

        explicit Error(Code code = Code::invalidFrame) : m_code(code) { }
        Code code() const { return m_code; }
        const char* what() const noexcept override { return "invalid audio frame"; }

    private:
        Code m_code;
    };

    // Throws Error(invalidFrame) when `frame` breaks the policy; otherwise does nothing.
    static void validate(QByteArrayView frame);
};

} // namespace vantro
