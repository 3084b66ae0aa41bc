#pragma once

#include "Support/CodedError.h"

namespace vantro {

// The numbers are kept as they were first documented for the credential store's failures.
enum class SecretStoreErrorCode {
    // The store answered, but not with a secret value.
    unexpectedData = 0,
    // No store could be reached.
    unavailable = 1,
    // The item or its collection is locked and was not unlocked: the unlock prompt was
    // dismissed, could not be shown, or went unanswered until the deadline.
    locked = 2,
    // The store refused access.
    denied = 3,
    // Any other failure of the store.
    failed = 4,
    // The service has no keyring to write into (no default collection) and none was made:
    // the user declined to create one, its prompt could not be shown, or it went unanswered
    // until the deadline. A later write asks again.
    noKeyring = 5,
};

// A failure of the secret store. A missing item is not one. Carries nothing but its code: no
// key, no label, no secret.
class SecretStoreError : public CodedError<SecretStoreError, SecretStoreErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::unexpectedData:
            return "SecretStoreError.unexpectedData";
        case Code::unavailable:
            return "SecretStoreError.unavailable";
        case Code::locked:
            return "SecretStoreError.locked";
        case Code::denied:
            return "SecretStoreError.denied";
        case Code::failed:
            return "SecretStoreError.failed";
        case Code::noKeyring:
            return "SecretStoreError.noKeyring";
        }
        return "SecretStoreError";
    }
};

} // namespace vantro
