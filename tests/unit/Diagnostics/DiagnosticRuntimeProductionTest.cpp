/*
 * Checks where diagnostics are stored and how a runtime from DiagnosticRuntime::production behaves
 * against real files and a real window. The first tests change the environment and compare the
 * directory that DiagnosticFiles::defaultDirectory computes. The others follow one run:
 * prepareForLaunch writes the run marker, record opens the prompt and stores an event, and
 * terminate removes the marker. Sending goes over TLS to a loopback server, which needs the
 * process-wide SSL configuration replaced for the length of a test. Launch and termination are
 * driven to completion, while windows, uploads and event files are polled because they arrive
 * later.
 */
#include "Diagnostics/DiagnosticEventStore.h"
#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticLifecycleStore.h"
#include "Diagnostics/DiagnosticRuntime.h"
#include "Product/ProductConfiguration.h"
#include "UI/DiagnosticReportWindowController.h"

#include "DiagnosticStoreFixture.h"
#include "support/EventLoop.h"
#include "support/LinkedHome.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSslConfiguration>

#include <unistd.h>

namespace vantro {
namespace {

using test::runUntilFinished;

// Covers three settings in turn: an absolute path is used as given, a relative one is ignored in
// favour of ~/.local/state, and an unset variable gives that same fallback.
TEST(DiagnosticFilesTest, DirectoryFollowsTheStateHome)
{
    // A null array means the variable was unset, which is different from set but empty. The
    // restore at the end relies on that: if the value was null, the qunsetenv before it has
    // already brought back the starting state.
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

// Each state home reached through a link still holds its diagnostics at the real location.
TEST(DiagnosticFilesTest, LinksLeadingToTheStateHomeAreResolved)
{
    // The link sits at a different level of the path in each round, so resolving just the last
    // component would not satisfy all three.
    for (const auto link : { test::LinkedHome::Link::home, test::LinkedHome::Link::dotLocal,
             test::LinkedHome::Link::stateHome }) {
        SCOPED_TRACE(test::LinkedHome::name(link));
        const test::LinkedHome home(link);
        ASSERT_TRUE(home.isValid());
        EXPECT_EQ(DiagnosticFiles::defaultDirectory(),
            home.realStateHome() + QStringLiteral("/Vantro/Diagnostics"));
    }
}

// Inputs with fixed answers and no permissions granted by hand. The busy flag is captured as a
// pointer and read at each call, so it must outlive the runtime. A null directory makes the
// runtime use its default one, which is what the linked-home tests need.
DiagnosticRuntime::ProductionInputs inputsOver(const QString& directory, const bool* busy)
{
    return {
        .language = [] { return VantroLanguage::english; },
        .installationID = [] { return QUuid::createUuid(); },
        .bundleInfo =
            [] {
                return QJsonObject { { QStringLiteral("CFBundleShortVersionString"),
                                         QStringLiteral("1.0.0") },
                    { QStringLiteral("CFBundleVersion"), QStringLiteral("100") } };
            },
        .permissions
        = []() -> QCoro::Task<ProductionDiagnosticSnapshotProvider::Permissions> { co_return {}; },
        .serviceMode = [] { return DiagnosticServiceMode::vantroCloud; },
        .isDictationBusy = [busy] { return *busy; },
        .directory = directory,
    };
}

// The production runtime in its default directory, under a home whose state folder is reached
// through a link, against a report service on the loopback interface (TLS through the test CA).
class LinkedHomeDiagnosticsTest : public testing::Test {
protected:
    // The server has to listen before makeRuntime is called, because the URLs are built from the
    // port it is listening on.
    LinkedHomeDiagnosticsTest()
    {
        EXPECT_TRUE(m_server.listen(m_authority.serverConfiguration()));
        // The production service verifies the peer with the default configuration.
        QSslConfiguration::setDefaultConfiguration(m_authority.clientConfiguration());
    }
    // The default SSL configuration belongs to the whole process, so leaving the test authority in
    // place would affect tests that run afterwards.
    ~LinkedHomeDiagnosticsTest() override { QSslConfiguration::setDefaultConfiguration(m_savedSsl); }

    // Builds a new runtime for the current environment. The state home must already be set up by a
    // LinkedHome, since the directory is left for the runtime to work out.
    std::shared_ptr<DiagnosticRuntime> makeRuntime()
    {
        const auto configuration
            = ProductConfiguration::make(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.port())),
                QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(m_server.port())));
        EXPECT_TRUE(configuration.has_value());
        return DiagnosticRuntime::production(*configuration, inputsOver(QString(), &m_busy));
    }

    // The window object may exist before it has a native window, so a null window() counts as not
    // shown. The cast to a reference throws std::bad_cast if the runtime holds another kind of
    // window.
    static bool windowShown(DiagnosticRuntime& runtime)
    {
        auto& window = dynamic_cast<DiagnosticReportWindowController&>(runtime.window());
        return window.window() != nullptr && window.window()->isVisible();
    }

    // Member initialisers run before the constructor body, so this captures the configuration as
    // it was before the body replaces it.
    QSslConfiguration m_savedSsl = QSslConfiguration::defaultConfiguration();
    TestCertificateAuthority m_authority;
    LoopbackHttpServer m_server;
    // Runtimes keep a pointer to this flag. The tests hold them as locals, so they are released
    // before the fixture is destroyed.
    bool m_busy = false;
};

TEST_F(LinkedHomeDiagnosticsTest, MarkersAreWrittenNothingIsPromptedAndAReportCanBeSent)
{
    for (const auto link : { test::LinkedHome::Link::home, test::LinkedHome::Link::dotLocal,
             test::LinkedHome::Link::stateHome }) {
        SCOPED_TRACE(test::LinkedHome::name(link));
        const test::LinkedHome home(link);
        ASSERT_TRUE(home.isValid());
        const QString diagnostics = home.realStateHome() + QStringLiteral("/Vantro/Diagnostics");
        // QFileInfo::exists looks in the resolved location, so a marker written anywhere else does
        // not count.
        const auto marker = [&](const QString& name) { return QFileInfo::exists(diagnostics + u'/' + name); };

        const std::shared_ptr<DiagnosticRuntime> runtime = makeRuntime();
        runUntilFinished(runtime->prepareForLaunch());
        EXPECT_TRUE(runtime->didBeginRun());
        EXPECT_TRUE(marker(DiagnosticLifecycleStore::markerName()));
        EXPECT_FALSE(runtime->coordinator().presentation().has_value());
        EXPECT_FALSE(windowShown(*runtime));

        // An incident of this run: the prompt, then a report that reaches the service.
        const QByteArray number = "RV-ABCD2345";
        // The number is captured by copy because the server belongs to the fixture and keeps its
        // handler after this round's locals are gone.
        m_server.setHandler([number](const LoopbackHttpRequest& request) {
            const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
            LoopbackHttpResponse response = LoopbackHttpResponse::status(201);
            // The report ID from the request is echoed back, so the reply matches the report just
            // sent. The time has an offset and a single fraction digit, a form
            // DiagnosticTimestamp::isCanonical rejects, yet the report is still expected to end as
            // sent.
            response.header("Content-Type", "application/json")
                .body(R"({"diagnosticNumber":")" + number + R"(","reportId":")"
                    + sent.value(QStringLiteral("reportId")).toString().toLatin1()
                    + R"(","receivedAt":"2026-03-01T10:05:01.5+08:00"})");
            return response;
        });
        runtime->record({ DiagnosticCategory::insertion, std::nullopt, DiagnosticStage::eventDelivery,
            DiagnosticCode::pasteEventFailed });
        EXPECT_TRUE(test::runUntil([&] { return windowShown(*runtime); }));
        runtime->send();
        // Waits for any outcome, not just success: a failed upload also ends the wait, and the
        // next assertion then reports it at once instead of after the full 30 seconds. An absent
        // presentation keeps the wait going.
        ASSERT_TRUE(test::runUntil(
            [&] {
                const auto& presentation = runtime->coordinator().presentation();
                return presentation && presentation->kind() != DiagnosticReportPresentation::Kind::sending
                    && presentation->kind() != DiagnosticReportPresentation::Kind::prompt;
            },
            std::chrono::seconds(30)));
        ASSERT_EQ(runtime->coordinator().presentation()->kind(), DiagnosticReportPresentation::Kind::sent);
        EXPECT_EQ(runtime->coordinator().presentation()->number(), QString::fromLatin1(number));
        // The event is written after record has returned, so the file is polled for instead of
        // checked once.
        EXPECT_TRUE(test::runUntil([&] { return marker(DiagnosticEventStore::fileName()); }));
        runtime->done();

        // Terminating inside the loop ends this run while its home still exists, before the next
        // round sets up another.
        runUntilFinished(runtime->terminate());
        EXPECT_FALSE(marker(DiagnosticLifecycleStore::markerName()));
    }
}

// A link below the state folder is still refused. At launch that is said in the log, not in
// the consent window at every start; an incident of the run is still offered.
TEST_F(LinkedHomeDiagnosticsTest, LinkBelowTheStateFolderIsRefusedWithoutALaunchPrompt)
{
    const test::LinkedHome home(test::LinkedHome::Link::home);
    ASSERT_TRUE(home.isValid());
    const QString elsewhere = home.root() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // symlink does not create parent directories, so the real state home must exist before the
    // Vantro link can be placed in it.
    ASSERT_TRUE(QDir().mkpath(home.realStateHome()));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                  QFile::encodeName(home.realStateHome() + QStringLiteral("/Vantro")).constData()),
        0);

    const std::shared_ptr<DiagnosticRuntime> runtime = makeRuntime();
    runUntilFinished(runtime->prepareForLaunch());
    // With the store refused no marker can be written, so the run does not count as begun.
    EXPECT_FALSE(runtime->didBeginRun());
    EXPECT_FALSE(runtime->coordinator().presentation().has_value());
    EXPECT_FALSE(windowShown(*runtime));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    runtime->record({ DiagnosticCategory::insertion, std::nullopt, DiagnosticStage::eventDelivery,
        DiagnosticCode::pasteEventFailed });
    EXPECT_TRUE(test::runUntil([&] { return windowShown(*runtime); }));
    runUntilFinished(runtime->terminate());
    // Checked again after termination, because both the event of the recorded incident and the end
    // of the run could have written through the link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// Supplies a directory that does not exist yet, so whatever the tests find there was created by
// the runtime.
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
    // modeOf keeps the special bits as well as the permission bits, so this demands exactly read,
    // write and search for the owner and nothing else.
    EXPECT_EQ(modeOf(directory()), 0700u);

    runtime->record({ DiagnosticCategory::insertion, std::nullopt, DiagnosticStage::eventDelivery,
        DiagnosticCode::pasteEventFailed });
    // Once the event file exists, the prompt is up too, since record shows it before the event is
    // appended.
    ASSERT_TRUE(test::runUntil([&] { return exists(DiagnosticEventStore::fileName()); }));
    auto& window = dynamic_cast<DiagnosticReportWindowController&>(runtime->window());
    ASSERT_NE(window.view(), nullptr);
    EXPECT_EQ(window.view()->objectName(), QStringLiteral("diagnostics.prompt"));
    EXPECT_EQ(window.view()->titleLabel()->accessibleName(), QStringLiteral("Vantro encountered an issue"));

    // Not Now discards the incident and hides the window.
    EXPECT_TRUE(runUntilFinished(runtime->notNow()));
    EXPECT_FALSE(window.window()->isVisible());

    // Neither marker may remain. The exists helper uses lstat, so even a dangling link under
    // either name would be noticed.
    runUntilFinished(runtime->terminate());
    EXPECT_FALSE(exists(DiagnosticLifecycleStore::markerName()));
    EXPECT_FALSE(exists(DiagnosticLifecycleStore::cleanExitName()));
}

} // namespace
} // namespace vantro
