#pragma once

#include <array>

namespace vantro {

// Why a signed-in session ended.
enum class ProductSessionInterruption {
    expired, // no longer valid; signing in again renews it
    replaced, // the account signed in on another device
    accountDisabled, // the account was disabled
};

inline constexpr std::array<ProductSessionInterruption, 3> allProductSessionInterruptions = {
    ProductSessionInterruption::expired,
    ProductSessionInterruption::replaced,
    ProductSessionInterruption::accountDisabled,
};

const char* debugName(ProductSessionInterruption interruption);

} // namespace vantro
