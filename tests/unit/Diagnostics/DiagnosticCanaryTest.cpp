// A dictation whose words carry a marker, an incident raised during a dictation, a report sent
// with consent: the marker must reach no diagnostic file, no other file of the application's
// state, data or configuration directories, and no request the upload sends.
#include "Diagnostics/DiagnosticEventStore.h"
#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticLifecycleStore.h"
#include "Diagnostics/DiagnosticReportCache.h"
#include "Diagnostics/DiagnosticRuntime.h"
#include "Diagnostics/OpenAPIDiagnosticReportService.h"
#include "Diagnostics/ProductDiagnosticRelay.h"
#include "Diagnostics/ProductionDiagnosticReportBuilder.h"
#include "Streaming/RealtimeDictationError.h"
#include "Support/SystemWallClock.h"

#include "DiagnosticFakes.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"
#include "unit/Dictation/AppCoordinatorFixture.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;

// Plain ASCII and unlike any ordinary word, so a match in a file or request can only come from the
// dictated text.
const QString marker = QStringLiteral("ZEBRAQUARTZ417");

// Points the three XDG directories at a temporary root for the length of a test, so that
// everything written there can be searched afterwards. The variables belong to the whole process,
// so the destructor puts the old values back.
class DiagnosticCanaryTest : public test::AppCoordinatorFixture {
protected:
    DiagnosticCanaryTest()
    {
        for (const char* name : { "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" }) {
            // qgetenv gives a null array for an unset variable and an empty, non-null one for a
            // variable set to nothing. The destructor relies on that difference to choose between
            // unsetting and restoring.
            m_saved.emplace_back(name, qgetenv(name));
            qputenv(name, QFile::encodeName(m_root + u'/' + QString::fromLatin1(name)));
        }
    }

    ~DiagnosticCanaryTest() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    // Every byte of every file below the temporary root, with the file's path.
    std::vector<std::pair<QString, QByteArray>> files() const
    {
        std::vector<std::pair<QString, QByteArray>> contents;
        // Hidden and system entries are asked for explicitly, since the iterator would otherwise
        // pass over dotfiles and the search would miss them.
        QDirIterator it(m_root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                contents.emplace_back(file.fileName(), file.readAll());
        }
        return contents;
    }

    static bool carriesMarker(const QByteArray& bytes)
    {
        // Looks for the text both as UTF-8 and as the UTF-16 that QString holds in memory, in the
        // machine's byte order. The marker has 14 characters, so the second pattern is 28 bytes
        // long.
        return bytes.contains(marker.toUtf8())
            || bytes.contains(QByteArray(
                reinterpret_cast<const char*>(marker.utf16()), marker.size() * qsizetype(sizeof(char16_t))));
    }

    QTemporaryDir m_temporary;
    // Resolves symbolic links, so that paths can be compared by prefix. The temporary directory
    // must be declared first, because canonicalPath() returns an empty string for a path that does
    // not exist.
    QString m_root = QDir(m_temporary.path()).canonicalPath();
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

TEST_F(DiagnosticCanaryTest, DictatedWordsReachNoDiagnosticFileAndNoReport)
{
    // The report service: answers every report with a number for its identifier.
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));
    server.setHandler([](const LoopbackHttpRequest& request) {
        // The reply repeats the identifier from the request, so it belongs to the report that was
        // sent.
        const QString reportId = QJsonDocument::fromJson(request.body).object().value(u"reportId").toString();
        LoopbackHttpResponse response = LoopbackHttpResponse::status(201);
        response.header("Content-Type", "application/json")
            .body(QStringLiteral(R"({"diagnosticNumber":"RV-ABCD2345","reportId":"%1","receivedAt":"%2"})")
                      .arg(reportId, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))
                      .toUtf8());
        return response;
    });

    // The diagnostics as production builds them, on the state directory of this test.
    const std::shared_ptr<const WallClock> clock(&SystemWallClock::shared(), [](const WallClock*) {});
    const QString directory = DiagnosticFiles::defaultDirectory();
    // Stops here if the diagnostics would write outside the temporary root, where files() would
    // not see them.
    ASSERT_TRUE(directory.startsWith(m_root));
    // The same store goes to the report builder and to the runtime, so what is recorded during the
    // dictations can appear in the report.
    auto events = std::make_shared<DiagnosticEventStore>(directory, 200, clock);
    ProductionDiagnosticSnapshotProvider::Sources sources {
        .installationID
        = [] { return QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a7b-8c9d-0e1f2a3b4c5d")); },
        .bundleInfo =
            [] {
                return QJsonObject { { QStringLiteral("CFBundleShortVersionString"),
                                         QStringLiteral("1.0.0") },
                    { QStringLiteral("CFBundleVersion"), QStringLiteral("1") } };
            },
        .operatingSystemVersion = &ProductionDiagnosticSnapshotProvider::currentOperatingSystemVersion,
        .architecture = [] { return QStringLiteral("x86_64"); },
        .permissions
        = []() -> QCoro::Task<ProductionDiagnosticSnapshotProvider::Permissions> { co_return {}; },
        .language = [] { return VantroLanguage::english; },
        .serviceMode = [] { return DiagnosticServiceMode::vantroCloud; },
    };
    auto builder = std::make_shared<ProductionDiagnosticReportBuilder>(
        events, [sources] { return ProductionDiagnosticSnapshotProvider(sources).snapshot(); });
    // The production service speaks real TLS to the loopback server; the client configuration
    // comes from the same test authority as the server's certificate.
    auto service = OpenAPIDiagnosticReportService::production(
        QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())), clock,
        authority.clientConfiguration());
    auto presenter = std::make_unique<test::FakeReportPresenter>();
    auto runtime = std::make_shared<DiagnosticRuntime>(
        std::make_unique<DiagnosticReportCoordinator>(
            service, std::make_shared<DiagnosticReportCache>(directory, clock), builder, clock),
        events, std::make_shared<DiagnosticLifecycleStore>(directory), std::move(presenter));
    // The relay starts without a target and gets the runtime afterwards. The engine is handed only
    // the relay.
    auto relay = std::make_shared<ProductDiagnosticRelay>(nullptr);
    relay->setTarget(runtime);
    runUntilFinished(runtime->prepareForLaunch());

    // The engine records through the relay, as the composition root wires it.
    recorder.reset();
    AppDependencies dependencies { [this] {
                                      auto capture = std::make_shared<test::FakeDictationAudioCapture>(
                                          log, captureOptions);
                                      captures.push_back(capture);
                                      return capture;
                                  },
        [this] { return makeSession(); }, target, preparer, dictationClock, maximumDuration };
    // Replaces the fixture's engine with one that records into the real diagnostics.
    engine = std::make_unique<AppCoordinator>(
        std::move(dependencies), DictationState::idle(), DictationMode::smart, relay,
        []() -> QCoro::Task<> { co_return; }, [](DictationAvailability) -> QCoro::Task<> { co_return; });

    // One dictation that completes with the marker in its text…
    clientOptions.result.text = QStringLiteral("please buy ") + marker + QStringLiteral(" tomorrow");
    startListening();
    // The marker passes through both a partial and the final result, as either could leak on its
    // own path.
    run(client().reportPartial(QStringLiteral("please buy ") + marker));
    run(engine->toggle());
    ASSERT_EQ(engine->state(), DictationState::completed());
    ASSERT_EQ(target->insertions.size(), 1u);
    // Proves that the marker really went through the engine; without this, finding it nowhere
    // later would mean nothing.
    ASSERT_TRUE(target->insertions[0].text.contains(marker));

    // …and one that fails after the marker was heard, raising an incident.
    clientOptions.finishError
        = std::make_exception_ptr(RealtimeDictationError(RealtimeDictationError::Code::protocolViolation));
    startListening();
    run(client().reportPartial(marker));
    run(engine->toggle());
    // The incident reaches the coordinator through the event loop, so it is awaited, not read
    // straight after the toggle.
    ASSERT_TRUE(runUntil([&] { return runtime->coordinator().currentIncident().has_value(); }));
    // Adds an event from another part of the product while the incident is open, then lets the
    // loop deliver it before sending.
    relay->record(InsertionDiagnosticEvent::pasteEventFailed);
    test::drain();

    // The user sends the report.
    runtime->send();
    // Waits for the sent state, which needs a full exchange with the server, hence the longer
    // limit.
    ASSERT_TRUE(runUntil(
        [&] {
            const auto& presentation = runtime->coordinator().presentation();
            return presentation && presentation->kind() == DiagnosticReportPresentation::Kind::sent;
        },
        std::chrono::seconds(30)));
    runtime->done();
    // Shutdown comes before the search, so files written while terminating are searched too.
    runUntilFinished(runtime->terminate());
    test::drain();

    // Exactly one request also makes index 0 below valid. The raw request is searched for the
    // marker, not just its body.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(carriesMarker(server.requests()[0].raw));
    // The report did carry the failed dictation's incident and its event.
    EXPECT_TRUE(server.requests()[0].body.contains(R"("code":"PROTOCOL_VIOLATION")"));
    EXPECT_TRUE(server.requests()[0].body.contains(R"("stage":"stream_finish")"));
    const auto written = files();
    // Guards against an empty pass: with no files at all, the loop below would check nothing and
    // succeed.
    EXPECT_FALSE(written.empty());
    bool sawRing = false;
    for (const auto& [path, bytes] : written) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(carriesMarker(bytes));
        // The event file must be among those searched, or the diagnostics wrote somewhere else or
        // not at all.
        sawRing = sawRing || path.endsWith(QStringLiteral("/events.json"));
    }
    EXPECT_TRUE(sawRing);
    // The engine is a fixture member and would outlive this test's locals, the server among them,
    // so it is destroyed while they still exist.
    engine.reset();
}

} // namespace
} // namespace vantro
