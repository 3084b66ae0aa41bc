#pragma once

#include "Authentication/StoredRefreshCredential.h"
#include "Support/CodedError.h"

#include <QByteArray>

namespace vantro {

// The stored form of the refresh credential: a compact UTF-8 JSON object with the text
// members "refreshToken" and "sessionID" and, when known, "maskedPhone".
class CredentialCodec {
public:
    enum class ErrorCode { invalidShape };
    class Error : public CodedError<Error, ErrorCode> {
    public:
        using CodedError::CodedError;
        Error() noexcept
            : CodedError(Code::invalidShape)
        {
        }
        static const char* describe(Code) noexcept { return "CredentialCodec.Error.invalidShape"; }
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
