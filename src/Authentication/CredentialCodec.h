#pragma once

#include "Authentication/StoredRefreshCredential.h"

#include <QByteArray>

#include <exception>

namespace vantro {

// The stored form of the refresh credential: a compact UTF-8 JSON object with the text
// members "refreshToken" and "sessionID" and, when known, "maskedPhone".
class CredentialCodec {
public:
    class Error : public std::exception {
    public:
        enum class Code { invalidShape };

        explicit Error(Code code = Code::invalidShape)
            : m_code(code)
        {
        }
        Code code() const { return m_code; }
        const char* what() const noexcept override { return "CredentialCodec.Error.invalidShape"; }
        friend bool operator==(const Error& a, const Error& b) { return a.m_code == b.m_code; }

    private:
        Code m_code;
    };

    // The one reader of the stored form. Bytes that are not one JSON value fail with the
    // parser's JsonDecodingError; a top-level value that is not an object, a key outside the
    // three, or a missing "refreshToken" or "sessionID" (whatever its value) fail with
    // invalidShape; a required value that is null or not a text, or a "maskedPhone" that is
    // neither null nor a text, fails with the decoder's JsonDecodingError.
    static StoredRefreshCredential decode(const QByteArray& data);

    // "maskedPhone" is left out when there is none.
    static QByteArray encode(const StoredRefreshCredential& credential);

    // Anything larger is not a credential this program wrote.
    static constexpr qsizetype maximumBytes = 64 * 1024;
};

} // namespace vantro
