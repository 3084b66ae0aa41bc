#include "Diagnostics/DiagnosticEventStore.h"
#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticLifecycleStore.h"
#include "Diagnostics/DiagnosticRuntime.h"
#include "Product/ProductConfiguration.h"
#include "UI/DiagnosticReportWindowController.h"

#include "DiagnosticStoreFixture.h"
#include "support/EventLoop.h"

#include <QLabel>

namespace vantro {
namespace {

using test::runUntilFinished;

TEST(DiagnosticFilesTest, DirectoryFollowsTheStateHome)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/var/tmp/state-home");
    EXPECT_EQ(DiagnosticFiles::defaultDirectory(), QStringLiteral("/var/tmp/state-home/Vantro/Diagnostics"));
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(DiagnosticFiles::defaultDirectory(),
        QDir::homePath() + QStringLiteral("/.local/state/Vantro/Diagnostics"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(DiagnosticFiles::defaultDirectory(),
        QDir::homePath() + QStringLiteral("/.local/state/Vantro/Diagnostics"));
    if (!saved.isNull())
        qputenv("XDG_STATE_HOME", saved);
}

class DiagnosticRuntimeProductionTest : public test::DiagnosticStoreFixture { };

// The construction the composition root calls: launch begins the run in the given directory,
// an incident opens the window in the product's language, and a clean quit leaves no marker.
TEST_F(DiagnosticRuntimeProductionTest, BuildsAWorkingRuntimeOverTheGivenDirectory)
{
    const auto configuration = ProductConfiguration::make(
        QUrl(QStringLiteral("https://api.example.com")), QUrl(QStringLiteral("wss://rt.example.com")));
    ASSERT_TRUE(configuration.has_value());
    bool busy = false;
    DiagnosticRuntime::ProductionInputs inputs {
        .language = [] { return VantroLanguage::english; },
        .installationID = [] { return QUuid::createUuid(); },
        .bundleInfo = [] { return QJsonObject(); },
        .permissions
        = []() -> QCoro::Task<ProductionDiagnosticSnapshotProvider::Permissions> { co_return {}; },
        .serviceMode = [] { return DiagnosticServiceMode::vantroCloud; },
        .isDictationBusy = [&busy] { return busy; },
        .directory = directory(),
    };
    const std::shared_ptr<DiagnosticRuntime> runtime = DiagnosticRuntime::production(*configuration, inputs);

    runUntilFinished(runtime->prepareForLaunch());
    EXPECT_TRUE(exists(DiagnosticLifecycleStore::markerName()));
    EXPECT_EQ(modeOf(directory()), 0700u);

    runtime->record({ DiagnosticCategory::insertion, std::nullopt, DiagnosticStage::eventDelivery,
        DiagnosticCode::pasteEventFailed });
    ASSERT_TRUE(test::runUntil([&] { return exists(DiagnosticEventStore::fileName()); }));
    auto& window = dynamic_cast<DiagnosticReportWindowController&>(runtime->window());
    ASSERT_NE(window.view(), nullptr);
    EXPECT_EQ(window.view()->objectName(), QStringLiteral("diagnostics.prompt"));
    EXPECT_EQ(window.view()->titleLabel()->accessibleName(), QStringLiteral("Vantro encountered an issue"));

    // Not Now discards the incident and hides the window.
    EXPECT_TRUE(runUntilFinished(runtime->notNow()));
    EXPECT_FALSE(window.window()->isVisible());

    runUntilFinished(runtime->terminate());
    EXPECT_FALSE(exists(DiagnosticLifecycleStore::markerName()));
    EXPECT_FALSE(exists(DiagnosticLifecycleStore::cleanExitName()));
}

} // namespace
} // namespace vantro
