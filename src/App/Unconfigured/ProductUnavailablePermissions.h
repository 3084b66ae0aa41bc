#pragma once

#include "Permissions/ProductPermissionServing.h"

namespace vantro {

// The permission service of a build without a service configuration: one fixed snapshot
// (only the voice test ready); nothing is requested, opened or stored.
class ProductUnavailablePermissions final : public ProductPermissionServing {
public:
    static ProductPermissionSnapshot fixedSnapshot()
    {
        ProductPermissionSnapshot snapshot;
        snapshot.voiceTest = ProductSetupState::ready;
        return snapshot;
    }

    QCoro::Task<ProductPermissionSnapshot> snapshot() override { co_return fixedSnapshot(); }
    QCoro::Task<ProductPermissionSnapshot> requestMicrophone() override { co_return fixedSnapshot(); }
    QCoro::Task<ProductPermissionSnapshot> requestAccessibility() override { co_return fixedSnapshot(); }
    QCoro::Task<ProductPermissionSnapshot> completeVoiceTest() override { co_return fixedSnapshot(); }
    QCoro::Task<bool> openSystemSettings(ProductPermissionKind) override { co_return false; }
};

} // namespace vantro
