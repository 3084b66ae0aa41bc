// What the composition root hands the diagnostics runtime: the values a report carries about
// the permissions and the service come from here, so they are checked as supplied.
#include "App/ProductionSubsystems.h"
#include "support/EventLoop.h"
#include "Permissions/FakeProductPermissionService.h"

#include <gtest/gtest.h>

namespace vantro::test {
namespace {

TEST(ProductionDiagnosticInputsTest, ReportsTheProductsOwnServiceAndTheMappedPermissions)
{
    const QJsonObject info { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2.0") },
        { QStringLiteral("CFBundleVersion"), QStringLiteral("120") } };
    auto permissions = std::make_shared<FakeProductPermissionService>();
    const DiagnosticRuntime::ProductionInputs inputs
        = ProductionSubsystems::makeDiagnosticInputs(info, nullptr, nullptr, permissions);

    // Whatever back end dictation uses, the report names the product's service.
    EXPECT_EQ(inputs.serviceMode(), DiagnosticServiceMode::vantroCloud);
    EXPECT_EQ(inputs.bundleInfo(), info);
    // Without the coordinator and the dictation runtime: Simplified Chinese, nothing busy.
    EXPECT_EQ(inputs.language(), VantroLanguage::simplifiedChinese);
    EXPECT_FALSE(inputs.isDictationBusy());

    const struct {
        ProductSetupState microphone;
        ProductSetupState accessibility;
        DiagnosticPermissionState reportedMicrophone;
        DiagnosticPermissionState reportedAccessibility;
    } readings[] = {
        { ProductSetupState::ready, ProductSetupState::ready, DiagnosticPermissionState::authorized,
            DiagnosticPermissionState::authorized },
        // A microphone that needs setup has no usable input device: unknown, never denied.
        { ProductSetupState::needsSetup, ProductSetupState::ready, DiagnosticPermissionState::unknown,
            DiagnosticPermissionState::authorized },
        { ProductSetupState::ready, ProductSetupState::needsSetup, DiagnosticPermissionState::authorized,
            DiagnosticPermissionState::denied },
    };
    for (const auto& row : readings) {
        permissions->current.microphone = row.microphone;
        permissions->current.accessibility = row.accessibility;
        const int before = permissions->snapshotCount;
        const ProductionDiagnosticSnapshotProvider::Permissions reported
            = runUntilFinished(inputs.permissions());
        EXPECT_EQ(permissions->snapshotCount, before + 1) << "read afresh for every report";
        EXPECT_EQ(reported.microphone, row.reportedMicrophone);
        EXPECT_EQ(reported.accessibility, row.reportedAccessibility);
    }
}

} // namespace
} // namespace vantro::test
