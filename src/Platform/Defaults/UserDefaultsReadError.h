#pragma once

namespace vantro {

// Why a typed read of the user-defaults domain gave no value.
enum class UserDefaultsReadError {
    // Nothing is stored under the key.
    absent,
    // A value is stored under the key, but of another type.
    typeMismatch,
};

} // namespace vantro
