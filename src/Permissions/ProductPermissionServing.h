#pragma once

#include "Domain/ProductPermissionKind.h"
#include "Permissions/ProductPermissionSnapshot.h"

#include <QCoro/QCoroTask>

namespace vantro {

// The prerequisites of dictation as the product flow asks for them. Nothing throws: a
// missing permission shows as needsSetup in the snapshot. Main thread.
class ProductPermissionServing {
public:
    virtual ~ProductPermissionServing() = default;

    // Fresh readings, nothing cached.
    virtual QCoro::Task<ProductPermissionSnapshot> snapshot() = 0;
    // Asks for microphone access, then reads.
    virtual QCoro::Task<ProductPermissionSnapshot> requestMicrophone() = 0;
    // Asks for accessibility, then reads.
    virtual QCoro::Task<ProductPermissionSnapshot> requestAccessibility() = 0;
    // Marks the voice test completed, then reads.
    virtual QCoro::Task<ProductPermissionSnapshot> completeVoiceTest() = 0;
    // Opens the settings of the permission; does not wait for them. Answers whether the
    // desktop had a settings panel to open.
    virtual QCoro::Task<bool> openSystemSettings(ProductPermissionKind kind) = 0;
};

} // namespace vantro
