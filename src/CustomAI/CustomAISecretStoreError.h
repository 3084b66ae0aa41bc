#pragma once

#include "Support/CodedError.h"

#include <QtGlobal>

namespace vantro {

// What failed in the custom-AI secret store, each case numbered with the status code that
// callers and diagnostics know it by. The store sets the first two itself; the others are
// the secret store's own failures (SecretStoreError) in this vocabulary:
//
//   SecretStoreError::unexpectedData -> unreadableItem (-26275)
//   SecretStoreError::unavailable    -> unavailable    (-25291)
//   SecretStoreError::locked         -> locked         (-25308)
//   SecretStoreError::noKeyring      -> locked         (-25308)
//   SecretStoreError::denied         -> denied         (-25293)
//   SecretStoreError::failed         -> failed         (-2070)
//
// A missing item is not a failure.
enum class CustomAISecretStoreErrorCode : qint32 {
    // The value to store fails the value test; nothing was touched.
    invalidValue = -50,
    // The stored item is not a valid value (not text, too long, not UTF-8, empty, untrimmed,
    // a control character), or the store answered with something that is not a secret.
    unreadableItem = -26275,
    // No Secret Service could be reached.
    unavailable = -25291,
    // The keyring is locked and was not unlocked (the prompt was dismissed or unanswered).
    locked = -25308,
    // The Secret Service refused access.
    denied = -25293,
    // Any other failure of the Secret Service.
    failed = -2070,
};

class CustomAISecretStoreError : public CodedError<CustomAISecretStoreError, CustomAISecretStoreErrorCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept;

    qint32 status() const noexcept { return static_cast<qint32>(code()); }
};

} // namespace vantro
