#pragma once

#include <array>

namespace vantro {

// The permission an action or a repair concerns.
enum class ProductPermissionKind {
    microphone,
    accessibility,
};

inline constexpr std::array<ProductPermissionKind, 2> allProductPermissionKinds
    = { ProductPermissionKind::microphone, ProductPermissionKind::accessibility };

} // namespace vantro
