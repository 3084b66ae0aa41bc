#include "EmulatorProcess.h"
#include "PcmComparison.h"
#include "SpokenPhrase.h"

#include "API/NetworkAPITransport.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/MainlandPhone.h"
#include "Authentication/OpenAPIAuthenticationService.h"
#include "Authentication/SMSVerificationCode.h"
#include "Billing/BillingOrderID.h"
#include "Billing/BillingServiceError.h"
#include "Billing/OpenAPIBillingService.h"
#include "Domain/FakeDictationAccessTokenProvider.h"
#include "Streaming/HalvoraneWebSocketTransport.h"
#include "Streaming/RealtimeDictationError.h"
#include "Streaming/StreamingDictationClient.h"
#include "Support/SystemWallClock.h"
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Updates/SoftwareUpdateFeedParser.h"
#include "Updates/SoftwareUpdateSignature.h"
#include "support/EventLoop.h"
#include "support/StreamingPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

// The local cloud service on its own, driven by the product's own clients (so every answer
// is read by the same strict decoders the application uses): it signs in with the fixed
// code, rotates sessions, answers the account and billing operations, takes an order to
// payment through its control socket, keeps diagnostic reports, recognises a phrase spoken
// by espeak-ng, answers a scripted transcript instead where asked, and injects the faults its
// script names.

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Code = RealtimeDictationError::Code;
using Mode = RealtimeSessionMode;

constexpr qsizetype frameBytes = 3200; // 100 ms
// The ended dictations, transcripts and request lines the service's status keeps.
constexpr qsizetype keptFinished = 100;

TextOptimizationPrompt testPrompt()
{
    return { QStringLiteral("v1"), QStringLiteral("abc123"), 5, QStringLiteral("tidy.") };
}

// TLS that trusts the service's private authority, as the product's clients are given it.
QSslConfiguration trustingServiceOf(const test::EmulatorProcess& emulator)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(emulator.authorityPath()));
    return tls;
}

// The product's own sign-in client, talking to the service over `tls`.
std::shared_ptr<OpenAPIAuthenticationService> authenticationServiceOf(
    const test::EmulatorProcess& emulator, const QSslConfiguration& tls)
{
    NetworkAPITransport::Options options;
    options.sslConfiguration = tls;
    return std::make_shared<OpenAPIAuthenticationService>(emulator.apiOrigin(),
        std::make_shared<NetworkAPITransport>(options),
        AuthenticationDiagnosticLogger([](auto, const QString&, const QString&) {}),
        std::make_shared<SystemWallClock>());
}

class CloudEmulatorTest : public ::testing::Test {
protected:
    // One service for the whole suite: loading the speech model is its slow part. Each
    // test starts without faults and signs in afresh.
    static void SetUpTestSuite()
    {
        shared = new test::EmulatorProcess;
        started = shared->start();
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        if (!started)
            GTEST_FAIL() << emulator.error().toStdString();
        emulator.setFaults({});
        tls = trustingServiceOf(emulator);
        ASSERT_EQ(tls.caCertificates().size(), 1);
        service = authenticationServiceOf(emulator, tls);
    }

    void TearDown() override
    {
        // What the service saw makes a failure readable.
        if (HasFailure())
            std::cerr << QJsonDocument(emulator.status()).toJson().toStdString();
    }

    AuthenticatedSession signIn()
    {
        const SMSChallenge challenge
            = test::runUntilFinished(service->requestSMSChallenge(MainlandPhone(u"13800138000"), {}));
        return test::runUntilFinished(service->verifySMSChallenge(
            challenge, SMSVerificationCode(test::EmulatorProcess::verificationCode()), {}));
    }

    const test::SpokenPhrase& phrase()
    {
        if (spoken.pcm.isEmpty()) {
            QString error;
            spoken = test::SpokenPhrase::render(
                QStringLiteral("hello world, please open the window"), scratch.path(), &error);
            if (spoken.pcm.isEmpty())
                throw std::runtime_error(error.toStdString());
        }
        return spoken;
    }

    std::shared_ptr<StreamingDictationClient> dictationClient()
    {
        transport = std::make_shared<HalvoraneWebSocketTransport>(emulator.realtimeOrigin(), tls);
        return StreamingDictationClient::create(transport, [] { return testPrompt(); });
    }

    static QCoro::Task<> ignorePartial(QString) { co_return; }
    static QCoro::Task<> ignoreOrganizing() { co_return; }

    // Streams `pcm` in 100 ms frames; the final text, or the error the dictation ended with.
    std::variant<QString, Code> dictate(const QString& accessToken, Mode mode, const QByteArray& pcm)
    {
        const auto client = dictationClient();
        try {
            test::runUntilFinished(client->start(accessToken, mode, ignorePartial, ignoreOrganizing), 10s);
            for (qsizetype offset = 0; offset < pcm.size(); offset += frameBytes)
                test::runUntilFinished(client->send(pcm.mid(offset, frameBytes)));
            return test::runUntilFinished(client->finishResult(), 20s).text;
        } catch (const RealtimeDictationError& error) {
            return error.code();
        }
    }

    // A POST with a JSON body and no credentials: the status and the body of the answer.
    std::pair<int, QByteArray> post(const QString& path, const QByteArray& body)
    {
        QNetworkAccessManager network;
        QUrl url = emulator.apiOrigin();
        url.setPath(path);
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
        QNetworkReply* reply = network.post(request, body);
        test::runUntil([&] { return reply->isFinished(); });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        delete reply;
        return { status, answer };
    }

    int openRealtimeConnections() const
    {
        return emulator.status().value(QStringLiteral("openRealtimeConnections")).toInt(-1);
    }

    static inline test::EmulatorProcess* shared = nullptr;
    static inline bool started = false;
    test::EmulatorProcess& emulator = *shared;
    QTemporaryDir scratch;
    test::SpokenPhrase spoken;
    QSslConfiguration tls;
    std::shared_ptr<OpenAPIAuthenticationService> service;
    std::shared_ptr<HalvoraneWebSocketTransport> transport;
};

TEST_F(CloudEmulatorTest, SignsInWithTheFixedCodeAndAnswersTheAccountOperations)
{
    const SMSChallenge challenge
        = test::runUntilFinished(service->requestSMSChallenge(MainlandPhone(u"13800138000"), {}));
    try {
        test::runUntilFinished(service->verifySMSChallenge(challenge, SMSVerificationCode(u"000000"), {}));
        ADD_FAILURE() << "a wrong code signed in";
    } catch (const AuthenticationServiceError& error) {
        EXPECT_EQ(error.code(), AuthenticationServiceError::Code::verificationIncorrect);
    }

    const AuthenticatedSession session = test::runUntilFinished(service->verifySMSChallenge(
        challenge, SMSVerificationCode(test::EmulatorProcess::verificationCode()), {}));
    const AccountSummary account = test::runUntilFinished(service->currentAccount(session.accessToken, {}));
    EXPECT_EQ(account.maskedPhone, QStringLiteral("138****8000"));
    EXPECT_FALSE(test::runUntilFinished(service->accountContext(session.accessToken, {})).isEmpty());

    // Refresh rotates: the old refresh credential is spent, the new one works.
    const RefreshedSession refreshed
        = test::runUntilFinished(service->refresh(session.refreshToken, QStringLiteral("request-1"), {}));
    EXPECT_NE(refreshed.refreshToken.reveal(), session.refreshToken.reveal());
    EXPECT_THROW(
        test::runUntilFinished(service->refresh(session.refreshToken, QStringLiteral("request-2"), {})),
        AuthenticationServiceError);

    test::runUntilFinished(service->logout(refreshed.accessToken, {}));
    EXPECT_THROW(test::runUntilFinished(service->currentAccount(refreshed.accessToken, {})),
        AuthenticationServiceError);
}

TEST_F(CloudEmulatorTest, AnswersAPathWithTheErrorItsScriptNames)
{
    const AuthenticatedSession session = signIn();
    emulator.setFaults(QJsonObject {
        { QStringLiteral("httpStatus"), QJsonObject { { QStringLiteral("/v1/auth/me"), 503 } } } });
    try {
        test::runUntilFinished(service->currentAccount(session.accessToken, {}));
        ADD_FAILURE() << "the scripted error did not arrive";
    } catch (const AuthenticationServiceError& error) {
        EXPECT_EQ(error.code(), AuthenticationServiceError::Code::serviceUnavailable);
    }
    const QJsonArray requests = emulator.status().value(QStringLiteral("requests")).toArray();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().toString(), QStringLiteral("GET /v1/auth/me 503"));
}

// The usage reads the ready screen makes: the allowance, the offer and no current order;
// without a valid session they are refused.
TEST_F(CloudEmulatorTest, AnswersTheUsageReadsForASignedInAccount)
{
    const AuthenticatedSession session = signIn();
    auto tokens = std::make_shared<test::FakeDictationAccessTokenProvider>();
    tokens->token = session.accessToken.reveal();
    BillingSessionConfiguration configuration;
    configuration.sslConfiguration = tls;
    OpenAPIBillingService billing(tokens, emulator.apiOrigin(), configuration);

    const BillingStatus status = test::runUntilFinished(billing.fetchStatus());
    EXPECT_GT(status.remainingDurationMilliseconds, 0);
    const BillingOffer offer = test::runUntilFinished(billing.fetchOffer());
    EXPECT_FALSE(offer.displayName.isEmpty());
    EXPECT_EQ(test::runUntilFinished(billing.fetchCurrentOrder()), std::nullopt);

    tokens->token = QStringLiteral("forged-token");
    EXPECT_THROW(test::runUntilFinished(billing.fetchStatus()), BillingServiceError);
}

// An order from creation to payment, through the product's own billing client: a retry
// with the same key gets the same order, a second order while one is pending is refused, the
// current order and a recovered link are that order's; once the control interface marks it
// paid, the order reads paid, nothing is current any more and the account holds an active
// membership. Paying twice is refused.
TEST_F(CloudEmulatorTest, TakesAnOrderThroughPaymentToAnActiveMembership)
{
    const AuthenticatedSession session = signIn();
    auto tokens = std::make_shared<test::FakeDictationAccessTokenProvider>();
    tokens->token = session.accessToken.reveal();
    BillingSessionConfiguration configuration;
    configuration.sslConfiguration = tls;
    OpenAPIBillingService billing(tokens, emulator.apiOrigin(), configuration);
    const auto key = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };

    const QString orderKey = key();
    const BillingOrder order = test::runUntilFinished(billing.createOrder(orderKey));
    EXPECT_EQ(order.state, BillingOrderState::pending);
    ASSERT_TRUE(order.codeURL.has_value());
    EXPECT_EQ(test::runUntilFinished(billing.createOrder(orderKey)).id, order.id);
    try {
        test::runUntilFinished(billing.createOrder(key()));
        ADD_FAILURE() << "a second order was created while one is pending";
    } catch (const BillingServiceError& error) {
        EXPECT_EQ(error.code(), BillingServiceError::Code::orderPendingUnknown);
    }
    const std::optional<BillingOrder> current = test::runUntilFinished(billing.fetchCurrentOrder());
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->id, order.id);
    const BillingOrder recovered = test::runUntilFinished(billing.recoverOrder(order.id, key()));
    EXPECT_EQ(recovered.id, order.id);
    ASSERT_TRUE(recovered.codeURL.has_value());
    EXPECT_NE(*recovered.codeURL, *order.codeURL) << "the recovered link is not a new one";
    EXPECT_THROW(test::runUntilFinished(billing.fetchOrder(*BillingOrderID::make(QString(32, u'Z')))),
        BillingServiceError);

    EXPECT_EQ(emulator.pay(), QStringLiteral("paid ") + order.id.rawValue());
    const BillingOrder paid = test::runUntilFinished(billing.fetchOrder(order.id));
    EXPECT_EQ(paid.state, BillingOrderState::paid);
    EXPECT_TRUE(paid.paidAt.has_value());
    EXPECT_FALSE(paid.codeURL.has_value());
    EXPECT_EQ(test::runUntilFinished(billing.fetchCurrentOrder()), std::nullopt);
    const BillingStatus status = test::runUntilFinished(billing.fetchStatus());
    EXPECT_EQ(status.kind, BillingEntitlementKind::monthlyMembership);
    EXPECT_EQ(status.state, BillingEntitlementState::active);
    EXPECT_EQ(status.actualPaidAmountMinorUnits, std::optional<qint64>(2990));
    EXPECT_TRUE(emulator.pay().startsWith(QStringLiteral("error"))) << "an order was paid twice";
    const QJsonArray orders = emulator.status().value(QStringLiteral("orders")).toArray();
    ASSERT_FALSE(orders.isEmpty());
    EXPECT_EQ(orders.last().toObject().value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
}

// Diagnostic reports arrive without credentials: a new report is created and kept byte for
// byte, the same report again is a replay with the same number, another report under a
// known id is a conflict, and what is no report at all is refused.
TEST_F(CloudEmulatorTest, KeepsADiagnosticReportAndAnswersReplaysAndConflicts)
{
    const QString reportId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonObject report {
        { QStringLiteral("schemaVersion"), 1 },
        { QStringLiteral("reportId"), reportId },
        { QStringLiteral("installationId"), QUuid::createUuid().toString(QUuid::WithoutBraces) },
        { QStringLiteral("consent"),
            QJsonObject { { QStringLiteral("promptVersion"), 1 },
                { QStringLiteral("confirmedAt"), QStringLiteral("2026-12-15T00:00:00.000Z") } } },
        { QStringLiteral("occurredAt"), QStringLiteral("2026-12-15T00:00:00.000Z") },
        { QStringLiteral("app"), QJsonObject {} },
        { QStringLiteral("system"), QJsonObject {} },
        { QStringLiteral("service"),
            QJsonObject { { QStringLiteral("mode"), QStringLiteral("vantro_cloud") } } },
        { QStringLiteral("incident"),
            QJsonObject { { QStringLiteral("category"), QStringLiteral("application") },
                { QStringLiteral("stage"), QStringLiteral("lifecycle") },
                { QStringLiteral("code"), QStringLiteral("ABNORMAL_EXIT") } } },
        { QStringLiteral("events"), QJsonArray {} },
    };
    const QByteArray body = QJsonDocument(report).toJson(QJsonDocument::Compact);
    const auto [created, createdBody] = post(QStringLiteral("/v1/diagnostic-reports"), body);
    ASSERT_EQ(created, 201) << createdBody.toStdString();
    const QJsonObject success = QJsonDocument::fromJson(createdBody).object();
    EXPECT_EQ(success.value(QStringLiteral("reportId")).toString(), reportId);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^RV-[2-9A-HJ-NP-Z]{8}$"))
                    .match(success.value(QStringLiteral("diagnosticNumber")).toString())
                    .hasMatch())
        << createdBody.toStdString();
    const QJsonObject record
        = emulator.status().value(QStringLiteral("diagnosticReports")).toArray().last().toObject();
    QFile kept(record.value(QStringLiteral("path")).toString());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), body);

    const auto [replayed, replayedBody] = post(QStringLiteral("/v1/diagnostic-reports"), body);
    EXPECT_EQ(replayed, 200);
    EXPECT_EQ(QJsonDocument::fromJson(replayedBody).object(), success);

    report.insert(QStringLiteral("occurredAt"), QStringLiteral("2026-12-15T00:00:01.000Z"));
    EXPECT_EQ(post(QStringLiteral("/v1/diagnostic-reports"), QJsonDocument(report).toJson()).first, 409);
    report.insert(QStringLiteral("transcript"), QStringLiteral("a stray key"));
    report.insert(QStringLiteral("reportId"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_EQ(post(QStringLiteral("/v1/diagnostic-reports"), QJsonDocument(report).toJson()).first, 400);
    EXPECT_EQ(post(QStringLiteral("/v1/diagnostic-reports"), "not json").first, 400);
}

// Every mode returns the recogniser's own text for the spoken phrase in the messages the
// mode expects, and each dictation's record names a file holding exactly the PCM sent.
TEST_F(CloudEmulatorTest, RecognisesASpokenPhraseInEveryModeAndRecordsEachDictation)
{
    const AuthenticatedSession session = signIn();
    const qsizetype before = emulator.dictations().size();
    // A script may name one more file for each dictation's audio.
    const QString scripted = emulator.path(QStringLiteral("scripted.pcm"));
    emulator.setFaults(QJsonObject { { QStringLiteral("recordPcm"), scripted } });

    struct ModeCase {
        Mode mode;
        QStringList sent;
    };
    const QStringList plain { "session.started", "transcript.partial", "transcript.final", "session.ended" };
    const QStringList smart { "session.started", "transcript.partial", "transcript.organizing",
        "transcript.final", "session.ended" };
    std::optional<QString> firstText;
    int k = 0;
    for (const auto& [mode, sent] : { ModeCase { Mode::dictation, plain }, ModeCase { Mode::verbatim, plain },
             ModeCase { Mode::smart, smart } }) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        // Each dictation gets audio of its own length, so one record cannot pass for another.
        const QByteArray pcm = phrase().pcm + QByteArray(frameBytes * k, '\0');
        const auto outcome = dictate(session.accessToken.reveal(), mode, pcm);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome))
            << "ended with code " << int(std::get<Code>(outcome));
        const QString text = std::get<QString>(outcome);
        EXPECT_TRUE(phrase().sharesAWordWith(text)) << text.toStdString();
        if (firstText)
            EXPECT_EQ(text, *firstText);
        firstText = text;

        ASSERT_TRUE(test::runUntil([&] { return emulator.dictations().size() > before + k; }));
        const QJsonObject record = emulator.dictations().at(before + k).toObject();
        EXPECT_EQ(record.value(QStringLiteral("sent")).toVariant().toStringList(), sent);
        EXPECT_EQ(record.value(QStringLiteral("finalText")).toString(), text);
        QFile recorded(record.value(QStringLiteral("pcm")).toString());
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << recorded.fileName().toStdString();
        EXPECT_TRUE(recorded.readAll() == pcm);
        QFile alsoRecorded(scripted);
        ASSERT_TRUE(alsoRecorded.open(QIODevice::ReadOnly));
        EXPECT_TRUE(alsoRecorded.readAll() == pcm);
        ++k;
    }
    ASSERT_TRUE(test::runUntil([&] { return openRealtimeConnections() == 0; }));
    EXPECT_TRUE(test::runUntil([&] { return emulator.openRealtimeSockets() == 0; }))
        << emulator.openRealtimeSockets();
}

// A scripted transcript stands in for the recogniser: silence, which the recogniser makes
// nothing of (the service fails it, having no words to send), comes back as the script's
// words, partial and final, in every mode.
TEST_F(CloudEmulatorTest, AnswersWithTheScriptedTranscriptInsteadOfTheRecogniser)
{
    const AuthenticatedSession session = signIn();
    const QString scripted = QStringLiteral("quillomantic brazzlewick");
    const QByteArray silence(frameBytes * 15, '\0');
    const qsizetype before = emulator.dictations().size();
    const auto unscripted = dictate(session.accessToken.reveal(), Mode::dictation, silence);
    ASSERT_TRUE(std::holds_alternative<Code>(unscripted)) << "the recogniser heard words in silence";
    EXPECT_EQ(std::get<Code>(unscripted), Code::serviceUnavailable);
    // What a session may say when it has no words: no partial made up, a failure, the end.
    ASSERT_TRUE(test::runUntil([&] { return emulator.dictations().size() > before; }));
    EXPECT_EQ(
        emulator.dictations().at(before).toObject().value(QStringLiteral("sent")).toVariant().toStringList(),
        (QStringList { "session.started", "session.failed", "session.ended" }));
    emulator.setFaults(QJsonObject { { QStringLiteral("transcript"), scripted } });
    for (const Mode mode : { Mode::dictation, Mode::verbatim, Mode::smart }) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        const auto outcome = dictate(session.accessToken.reveal(), mode, silence);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome))
            << "ended with code " << int(std::get<Code>(outcome));
        EXPECT_EQ(std::get<QString>(outcome), scripted);
    }
    // A blank transcript is a broken script: the connection is refused, not answered.
    emulator.setFaults(QJsonObject { { QStringLiteral("transcript"), QStringLiteral("  ") } });
    EXPECT_TRUE(
        std::holds_alternative<Code>(dictate(session.accessToken.reveal(), Mode::dictation, silence)));
}

TEST_F(CloudEmulatorTest, RefusesADictationWithoutAValidAccessToken)
{
    const auto outcome
        = dictate(QStringLiteral("forged-token"), Mode::dictation, QByteArray(frameBytes, '\0'));
    ASSERT_TRUE(std::holds_alternative<Code>(outcome));
    EXPECT_EQ(std::get<Code>(outcome), Code::authRequired);
}

TEST_F(CloudEmulatorTest, DelaysTheStartAndTheFinalByTheScriptedDelays)
{
    const AuthenticatedSession session = signIn();
    emulator.setFaults(QJsonObject {
        { QStringLiteral("handshakeDelayMs"), 1500 }, { QStringLiteral("finalDelayMs"), 1200 } });
    const auto client = dictationClient();
    QElapsedTimer elapsed;
    elapsed.start();
    test::runUntilFinished(
        client->start(session.accessToken.reveal(), Mode::dictation, ignorePartial, ignoreOrganizing), 10s);
    EXPECT_GE(elapsed.elapsed(), 1500);
    for (qsizetype offset = 0; offset < phrase().pcm.size(); offset += frameBytes)
        test::runUntilFinished(client->send(phrase().pcm.mid(offset, frameBytes)));
    elapsed.restart();
    const QString text = test::runUntilFinished(client->finishResult(), 20s).text;
    EXPECT_GE(elapsed.elapsed(), 1200);
    EXPECT_TRUE(phrase().sharesAWordWith(text)) << text.toStdString();
}

// The socket count sees a client that keeps its connection: both ends while it is open,
// none once it closed.
TEST_F(CloudEmulatorTest, CountsTheSocketsAClientKeepsOpen)
{
    const AuthenticatedSession session = signIn();
    ASSERT_TRUE(test::runUntil([&] { return emulator.openRealtimeSockets() == 0; }));
    const auto client = dictationClient();
    test::runUntilFinished(
        client->start(session.accessToken.reveal(), Mode::dictation, ignorePartial, ignoreOrganizing), 10s);
    EXPECT_TRUE(test::runUntil([&] { return emulator.openRealtimeSockets() == 2; }))
        << emulator.openRealtimeSockets();
    EXPECT_EQ(openRealtimeConnections(), 1);
    test::runUntilFinished(client->cancel());
    EXPECT_TRUE(test::runUntil([&] { return emulator.openRealtimeSockets() == 0; }))
        << emulator.openRealtimeSockets();
    EXPECT_EQ(openRealtimeConnections(), 0);
}

struct FaultCase {
    const char* name;
    QJsonObject script;
    Mode mode;
    Code expected;
    QString lastSent; // what the service's record shows it sent last
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class CloudEmulatorFaultTest : public CloudEmulatorTest, public ::testing::WithParamInterface<FaultCase> { };

// Each fault ends the dictation with the error the product maps it to, no connection stays
// open, and the next dictation (without faults) recognises the phrase again.
TEST_P(CloudEmulatorFaultTest, EndsTheDictationAndTheNextOneWorks)
{
    const FaultCase& c = GetParam();
    const AuthenticatedSession session = signIn();
    emulator.setFaults(c.script);
    const auto faulty = dictate(session.accessToken.reveal(), c.mode, phrase().pcm);
    ASSERT_TRUE(std::holds_alternative<Code>(faulty));
    EXPECT_EQ(std::get<Code>(faulty), c.expected);
    EXPECT_TRUE(test::runUntil([&] { return openRealtimeConnections() == 0; }));
    EXPECT_TRUE(test::runUntil([&] { return emulator.openRealtimeSockets() == 0; }))
        << emulator.openRealtimeSockets();
    const QJsonArray sent = emulator.dictations().last().toObject().value(QStringLiteral("sent")).toArray();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().toString(), c.lastSent);

    emulator.setFaults({});
    const auto next = dictate(session.accessToken.reveal(), c.mode, phrase().pcm);
    ASSERT_TRUE(std::holds_alternative<QString>(next));
    EXPECT_TRUE(phrase().sharesAWordWith(std::get<QString>(next)));
}

QJsonObject at(const char* key, int index)
{
    return { { QLatin1String(key), index } };
}

// Messages of a dictation-mode dictation: 0 started, 1 partial, 2 final, 3 ended; smart
// adds "organizing" before the final.
INSTANTIATE_TEST_SUITE_P(Faults, CloudEmulatorFaultTest,
    ::testing::Values(FaultCase { "CloseAtStarted", at("closeAtMessage", 0), Mode::dictation,
                          Code::serviceUnavailable, "close" },
        FaultCase {
            "CloseAtPartial", at("closeAtMessage", 1), Mode::dictation, Code::serviceUnavailable, "close" },
        FaultCase {
            "CloseAtFinal", at("closeAtMessage", 2), Mode::dictation, Code::serviceUnavailable, "close" },
        FaultCase {
            "CloseAtEnded", at("closeAtMessage", 3), Mode::dictation, Code::serviceUnavailable, "close" },
        FaultCase {
            "CloseAtSmartFinal", at("closeAtMessage", 3), Mode::smart, Code::serviceUnavailable, "close" },
        FaultCase { "MalformedStarted", at("malformedAtMessage", 0), Mode::dictation, Code::protocolViolation,
            "malformed" },
        FaultCase { "MalformedPartial", at("malformedAtMessage", 1), Mode::dictation, Code::protocolViolation,
            "malformed" },
        FaultCase { "MalformedFinal", at("malformedAtMessage", 2), Mode::dictation, Code::protocolViolation,
            "malformed" },
        FaultCase { "MalformedEnded", at("malformedAtMessage", 3), Mode::dictation, Code::protocolViolation,
            "malformed" },
        FaultCase { "ServerFailure",
            QJsonObject { { QStringLiteral("failureCode"), QStringLiteral("BILLING_QUOTA_EXHAUSTED") } },
            Mode::verbatim, Code::billingQuotaExhausted, "session.ended" }),
    [](const auto& info) { return std::string(info.param.name); });

// The comparison the end-to-end suites judge received audio by: the phrase after a trip
// through another rate and two channels (as the sound server takes it) still arrives whole
// wherever it starts, and loses its claim once a spoken frame is missing.
TEST(PcmComparisonTest, FindsEverySpokenFrameAndNoticesALostOne)
{
    QTemporaryDir scratch;
    QString error;
    const test::SpokenPhrase phrase
        = test::SpokenPhrase::render(QStringLiteral("open the window"), scratch.path(), &error);
    ASSERT_FALSE(phrase.pcm.isEmpty()) << error.toStdString();
    const QString raw = QStringLiteral("-traw -r16000 -c1 -b16 -esigned-integer");
    QProcess sox;
    sox.start(QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "sox %1 - -r44100 -c2 -traw - | sox -traw -r44100 -c2 -b16 -esigned-integer - %1 -")
                .arg(raw) });
    ASSERT_TRUE(sox.waitForStarted());
    sox.write(phrase.pcm);
    sox.closeWriteChannel();
    ASSERT_TRUE(sox.waitForFinished(20000));
    const QByteArray travelled = sox.readAllStandardOutput();
    ASSERT_GT(travelled.size(), phrase.pcm.size() * 9 / 10);

    constexpr qsizetype lead = 8000; // samples of silence before the phrase arrives
    const QByteArray arrived = QByteArray(lead * 2, '\0') + travelled + QByteArray(3200, '\0');
    const auto whole = test::PcmComparison::compare(phrase.pcm, arrived);
    EXPECT_TRUE(whole.complete()) << whole.describe().toStdString();
    EXPECT_NEAR(double(whole.offset), double(lead), 160); // within one 10 ms step

    // Cut the arrival where the speech begins (its first 200 ms gone), and one 100 ms frame
    // out of the middle of the phrase: either way a spoken frame is missing.
    const qsizetype speechStart = (whole.offset + whole.speechStart) * 2;
    const qsizetype middle = speechStart + phrase.pcm.size() / 6 * 2; // a sample boundary a third in
    const QByteArray lateStart = arrived.mid(speechStart + 6400);
    const QByteArray gap = arrived.left(middle) + arrived.mid(middle + 3200);
    for (const auto& [name, cut] :
        { std::pair { "FirstSpokenFrames", lateStart }, std::pair { "OneFrame", gap } }) {
        SCOPED_TRACE(name);
        const auto lossy = test::PcmComparison::compare(phrase.pcm, cut);
        EXPECT_FALSE(lossy.complete()) << lossy.describe().toStdString();
    }
}

// The update feed is served only for a key the service was given: without one there is no
// feed and nothing can be published.
TEST_F(CloudEmulatorTest, WithoutAnUpdateKeyThereIsNoFeed)
{
    QFile information(emulator.informationPath());
    ASSERT_TRUE(information.open(QIODevice::ReadOnly));
    EXPECT_FALSE(information.readAll().contains("VantroUpdate"));
    QFile archive(scratch.filePath(QStringLiteral("release.tar")));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write("bytes");
    archive.close();
    EXPECT_TRUE(emulator.publish(archive.fileName(), 2, QStringLiteral("1.1.0")).startsWith(u"error"));
    QNetworkAccessManager network;
    QUrl url = emulator.apiOrigin();
    url.setPath(QStringLiteral("/updates/feed.xml"));
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    QNetworkReply* reply = network.get(request);
    test::runUntil([&] { return reply->isFinished(); });
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    delete reply;
}

// GET `url` trusting the service's authority: the status and the body.
std::pair<int, QByteArray> fetch(const QUrl& url, const QSslConfiguration& tls)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    QNetworkReply* reply = network.get(request);
    test::runUntil([&] { return reply->isFinished(); }, 20s);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return { status, body };
}

// With a test key, the product's own configuration loader, feed parser and signature check
// accept what the service writes and serves: the origins file names the feed and the public
// key, a published archive is offered as the newest build, arrives byte for byte and verifies
// under that key (and a changed byte does not). The key file is kept: a service started again
// on it signs with the same key. Publishing what cannot be read is refused.
TEST(CloudEmulatorUpdateFeedTest, PublishedReleasesAreSignedWithTheGivenTestKey)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString keyFile = scratch.filePath(QStringLiteral("update-key.pem"));
    QByteArray firstKey;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "a fresh key" : "the key file kept");
        test::EmulatorProcess emulator;
        emulator.serveUpdates(keyFile);
        ASSERT_TRUE(emulator.start()) << emulator.error().toStdString();
        EXPECT_EQ(QFile::permissions(keyFile)
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFileDevice::Permissions {})
            << "the key is readable by others";
        QFile informationFile(emulator.informationPath());
        ASSERT_TRUE(informationFile.open(QIODevice::ReadOnly));
        const QJsonObject information = QJsonDocument::fromJson(informationFile.readAll()).object();
        const auto configuration = SoftwareUpdateConfiguration::load(information);
        ASSERT_TRUE(configuration) << QJsonDocument(information).toJson().toStdString();
        if (run == 0) {
            firstKey = configuration->publicKeyBytes();
            continue;
        }
        EXPECT_EQ(configuration->publicKeyBytes(), firstKey);

        const QSslConfiguration tls = trustingServiceOf(emulator);
        const auto [emptyStatus, emptyFeed] = fetch(configuration->feedURL, tls);
        EXPECT_EQ(emptyStatus, 200);
        const auto none = SoftwareUpdateFeedParser::parse(emptyFeed);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());

        const QByteArray releaseBytes = QByteArray("a release archive ").repeated(1000);
        for (const auto& [name, build] : { std::pair { "old.tar", 2 }, std::pair { "new file.tar", 3 } }) {
            QFile archive(scratch.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
            archive.write(releaseBytes + QByteArray::number(build));
            archive.close();
            EXPECT_EQ(emulator.publish(archive.fileName(), build, QStringLiteral("1.%1.0").arg(build)),
                QStringLiteral("published %1").arg(build));
        }
        EXPECT_TRUE(
            emulator.publish(scratch.filePath(QStringLiteral("missing.tar")), 4, QStringLiteral("1.4.0"))
                .startsWith(u"error"));

        const auto [status, document] = fetch(configuration->feedURL, tls);
        EXPECT_EQ(status, 200);
        const auto items = SoftwareUpdateFeedParser::parse(document);
        ASSERT_TRUE(items) << document.toStdString();
        EXPECT_EQ(items->size(), 2u);
        const auto newest = SoftwareUpdateFeedParser::newest(*items, 1);
        ASSERT_TRUE(newest) << document.toStdString();
        EXPECT_EQ(newest->version, QStringLiteral("3"));
        EXPECT_EQ(newest->displayVersion, QStringLiteral("1.3.0"));
        const auto [archiveStatus, archive] = fetch(newest->archiveURL, tls);
        EXPECT_EQ(archiveStatus, 200);
        EXPECT_EQ(archive, releaseBytes + "3");
        EXPECT_EQ(static_cast<qsizetype>(newest->contentLength), archive.size());
        EXPECT_TRUE(SoftwareUpdateSignature::verify(archive, newest->edSignature, firstKey));
        QByteArray changed = archive;
        changed[10] = 'X';
        EXPECT_FALSE(SoftwareUpdateSignature::verify(changed, newest->edSignature, firstKey));
        EXPECT_EQ(emulator.status().value(QStringLiteral("updateReleases")).toArray().size(), 2);
    }
}

// The files process `pid` holds open: the entries of /proc/PID/fd.
qsizetype openFiles(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid))
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
        .size();
}

// The "Max open files" line of /proc/PID/limits, blanks squeezed.
QByteArray openFileLimitLine(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files"))
            return line.simplified();
    }
    return {};
}

// Realtime connections as a client that is not the product's makes them: TLS straight on
// OpenSSL with one context for all of them (a Qt socket builds a TLS context for each
// connection, which makes thousands of connections slow), an upgrade request and WebSocket
// frames written by hand, blocking reads bounded to 10 s.
class RawRealtimeClient {
public:
    RawRealtimeClient(const QString& authorityPath, quint16 port)
        : m_context(SSL_CTX_new(TLS_client_method()))
        , m_port(port)
    {
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_load_verify_locations(m_context, QFile::encodeName(authorityPath).constData(), nullptr);
        // A peer that ends the connection without a TLS close is an ordinary end here.
        SSL_CTX_set_options(m_context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    }
    ~RawRealtimeClient() { SSL_CTX_free(m_context); }
    RawRealtimeClient(const RawRealtimeClient&) = delete;
    RawRealtimeClient& operator=(const RawRealtimeClient&) = delete;

    // One connection: opened (with a bearer token when `accessToken` is not empty), asked to
    // start a dictation, and once the service answered, closed with a close frame (then read
    // until the service ended it) or dropped with a reset. The first message the service
    // answered with; empty when none came or the connection did not end as it should.
    QByteArray connectOnce(const QByteArray& accessToken, bool drop) const
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return {};
        const auto closeSocket = qScopeGuard([socket] { ::close(socket); });
        const timeval bound { 10, 0 };
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return {};
        const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(m_context), SSL_free);
        SSL_set_fd(tls.get(), socket);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls.get()), "127.0.0.1");
        if (SSL_connect(tls.get()) != 1)
            return {};
        const auto write = [&](const QByteArray& bytes) {
            return SSL_write(tls.get(), bytes.constData(), static_cast<int>(bytes.size())) == bytes.size();
        };
        const auto read = [&](qsizetype count) -> std::optional<QByteArray> {
            QByteArray bytes(count, '\0');
            for (qsizetype done = 0; done < count;) {
                const int got = SSL_read(tls.get(), bytes.data() + done, static_cast<int>(count - done));
                if (got <= 0)
                    return std::nullopt;
                done += got;
            }
            return bytes;
        };

        QByteArray upgrade = "GET " + QByteArray(HalvoraneWebSocketTransport::endpointPath)
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        if (!accessToken.isEmpty())
            upgrade += "Authorization: Bearer " + accessToken + "\r\n";
        if (!write(upgrade + "\r\n"))
            return {};
        QByteArray head;
        while (!head.endsWith("\r\n\r\n")) {
            const auto byte = read(1);
            if (!byte)
                return {};
            head += *byte;
        }
        if (!head.startsWith("HTTP/1.1 101"))
            return {};

        if (!write(maskedFrame(0x1, R"({"type":"session.start","mode":"dictation"})")))
            return {};
        const auto frameHead = read(2);
        if (!frameHead || (frameHead->at(1) & 0x80) != 0) // a server never masks
            return {};
        qsizetype length = frameHead->at(1) & 0x7F;
        if (length == 126) {
            const auto extended = read(2);
            if (!extended)
                return {};
            length = static_cast<unsigned char>(extended->at(0)) << 8
                | static_cast<unsigned char>(extended->at(1));
        }
        const auto answer = read(length);
        if (!answer)
            return {};

        if (drop) {
            const linger reset { 1, 0 };
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            return *answer;
        }
        if (!write(maskedFrame(0x8, QByteArray("\x03\xE8", 2)))) // 1000: a normal close
            return {};
        char rest[512];
        int got = 0;
        while ((got = SSL_read(tls.get(), rest, sizeof rest)) > 0) { }
        return SSL_get_error(tls.get(), got) == SSL_ERROR_ZERO_RETURN ? *answer : QByteArray();
    }

private:
    // One final frame from the client, masked as a client's must be; a short payload.
    static QByteArray maskedFrame(char opcode, const QByteArray& payload)
    {
        const char mask[4] = { 0x12, 0x34, 0x56, 0x78 };
        QByteArray frame;
        frame += static_cast<char>(0x80 | opcode);
        frame += static_cast<char>(0x80 | payload.size());
        frame += QByteArray(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame += static_cast<char>(payload.at(i) ^ mask[i % 4]);
        return frame;
    }

    SSL_CTX* m_context;
    quint16 m_port;
};

// The resident memory of process `pid` in bytes (VmRSS of /proc/PID/status); 0 when unknown.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.simplified().split(' ').value(1).toLongLong() * 1024;
    }
    return 0;
}

// A service that runs for many connections holds no file of one once it ended, however it
// ended, and no more of it than the status shows: limited to 256 open files, it serves 2,000
// connections one after another (signed in and not, closed and dropped), still answers the
// API and records a dictation after them, and then holds as many files as it did before the
// first. Its memory and its status stop growing once it has served the most recent
// connections it keeps.
TEST(CloudEmulatorConnectionsTest, HoldsNoFileOfAConnectionOnceItEnded)
{
    constexpr int connections = 2000;
    constexpr int warmUp = 400; // beyond the dictations the status keeps
    test::EmulatorProcess emulator;
    emulator.limitOpenFiles(256);
    // A sanitized service holds freed memory back for a while; without that hold its resident
    // memory shows what it keeps.
    emulator.setEnvironmentValue(QStringLiteral("ASAN_OPTIONS"),
        qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":quarantine_size_mb=0"));
    ASSERT_TRUE(emulator.start()) << emulator.error().toStdString();
    const qint64 pid = emulator.processId();
    ASSERT_EQ(openFileLimitLine(pid), QByteArray("Max open files 256 256 files"));
    const qsizetype filesAtStart = openFiles(pid);
    ASSERT_GT(filesAtStart, 0);

    const QSslConfiguration tls = trustingServiceOf(emulator);
    {
        const auto service = authenticationServiceOf(emulator, tls);
        const auto signIn = [&] {
            const SMSChallenge challenge
                = test::runUntilFinished(service->requestSMSChallenge(MainlandPhone(u"13800138000"), {}));
            return test::runUntilFinished(service->verifySMSChallenge(
                challenge, SMSVerificationCode(test::EmulatorProcess::verificationCode()), {}));
        };
        const QByteArray accessToken = signIn().accessToken.reveal().toUtf8();

        const RawRealtimeClient client(
            emulator.authorityPath(), static_cast<quint16>(emulator.realtimeOrigin().port()));
        qint64 residentAfterWarmUp = 0;
        qint64 statusAfterWarmUp = 0;
        for (int i = 0; i < connections; ++i) {
            const bool signedIn = i % 2 == 0;
            const bool dropped = i % 4 >= 2;
            const QByteArray answer = client.connectOnce(signedIn ? accessToken : QByteArray(), dropped);
            ASSERT_TRUE(answer.contains(signedIn ? "session.started" : "session.failed"))
                << "connection " << i << " was answered with \"" << answer.toStdString() << "\"";
            if (i + 1 == warmUp) {
                ASSERT_TRUE(test::runUntil([&] { return emulator.openRealtimeSockets() == 0; }, 10s));
                residentAfterWarmUp = residentBytes(pid);
                statusAfterWarmUp = QFileInfo(emulator.path(QStringLiteral("status.json"))).size();
            }
        }
        ASSERT_TRUE(test::runUntil([&] { return emulator.openRealtimeSockets() == 0; }, 10s));
        const qint64 resident = residentBytes(pid);
        const qint64 statusBytes = QFileInfo(emulator.path(QStringLiteral("status.json"))).size();
        std::cout << "resident memory after " << warmUp << " connections: " << residentAfterWarmUp / 1'000'000
                  << " MB, after " << connections << ": " << resident / 1'000'000 << " MB; status.json "
                  << statusAfterWarmUp << " then " << statusBytes << " bytes\n";
        // 1,600 more connections kept whole would add tens of megabytes (a session with its TLS
        // state is tens of kilobytes) and about 150 kB of status.
        EXPECT_LT(resident - residentAfterWarmUp, 16'000'000);
        EXPECT_LT(statusBytes, statusAfterWarmUp + 2'000);
        EXPECT_EQ(emulator.status().value(QStringLiteral("realtimeConnections")).toInt(), connections);

        // Still serving: the API signs in again, and a dictation is answered and recorded.
        const QString laterToken = signIn().accessToken.reveal();
        emulator.setFaults(QJsonObject { { QStringLiteral("transcript"), QStringLiteral("still here") } });
        const auto dictation = StreamingDictationClient::create(
            std::make_shared<HalvoraneWebSocketTransport>(emulator.realtimeOrigin(), tls),
            [] { return testPrompt(); });
        test::runUntilFinished(dictation->start(
                                   laterToken, Mode::dictation, [](QString) -> QCoro::Task<> { co_return; },
                                   []() -> QCoro::Task<> { co_return; }),
            10s);
        const QByteArray pcm(frameBytes * 3, '\1');
        for (qsizetype offset = 0; offset < pcm.size(); offset += frameBytes)
            test::runUntilFinished(dictation->send(pcm.mid(offset, frameBytes)));
        EXPECT_EQ(test::runUntilFinished(dictation->finishResult(), 20s).text, QStringLiteral("still here"));
        // The most recent ended dictations and the open one are shown; the audio files of the
        // ones forgotten are gone.
        const QJsonArray dictations = emulator.dictations();
        ASSERT_GE(dictations.size(), keptFinished);
        ASSERT_LE(dictations.size(), keptFinished + 1);
        QFile recorded(dictations.last().toObject().value(QStringLiteral("pcm")).toString());
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << recorded.fileName().toStdString();
        EXPECT_TRUE(recorded.readAll() == pcm);
        EXPECT_EQ(recorded.fileName(), emulator.path(QStringLiteral("dictation-%1.pcm").arg(connections)));
        const auto recordings = [&] {
            return QFileInfo(emulator.path(QStringLiteral("status.json")))
                .dir()
                .entryList({ QStringLiteral("dictation-*.pcm") })
                .size();
        };
        // The last dictation may end meanwhile, and the oldest kept one go with it.
        EXPECT_TRUE(test::runUntil([&] { return recordings() == emulator.dictations().size(); }, 10s))
            << recordings() << " recordings, " << emulator.dictations().size() << " records";
    }

    // Every client is gone: the service holds what it held before the first connection.
    EXPECT_TRUE(test::runUntil([&] { return openFiles(pid) == filesAtStart; }, 10s))
        << openFiles(pid) << " files open, " << filesAtStart << " at the start";
}

// Clients that connect and never say a word (not even the TLS handshake's first) hold a file
// of the service each. Limited to 128 open files, the service is sent 140 of them at once, half
// on each port (so that those it cannot take yet fit in the ports' queues): it runs out of files, and a status it cannot write then must not end it. It
// closes each silent connection once its handshake is overdue, takes the ones that waited in
// the queue, and afterwards closes one that is silent after its handshake too, signs in and
// shows the request in its status as before.
TEST(CloudEmulatorConnectionsTest, OutlivesSilentConnectionsThatTakeEveryFile)
{
    constexpr int limit = 128;
    constexpr int silentConnections = 140;
    test::EmulatorProcess emulator;
    emulator.limitOpenFiles(limit);
    ASSERT_TRUE(emulator.start()) << emulator.error().toStdString();
    const qint64 pid = emulator.processId();
    const qsizetype filesAtStart = openFiles(pid);

    std::vector<int> silent;
    const auto closeSilent = qScopeGuard([&] {
        for (const int socket : silent)
            ::close(socket);
    });
    for (int i = 0; i < silentConnections; ++i) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(socket, 0);
        silent.push_back(socket);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(
            (i % 2 == 0 ? emulator.apiOrigin() : emulator.realtimeOrigin()).port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    EXPECT_TRUE(test::runUntil([&] { return openFiles(pid) >= limit - 2; }, 10s))
        << "the service holds " << openFiles(pid) << " files";

    // Every silent connection is closed by the service: its end reads as the end of the
    // stream, or as a reset.
    const auto closedByTheService = [](int socket) {
        char byte = 0;
        const ssize_t got = ::recv(socket, &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
    };
    EXPECT_TRUE(test::runUntil(
        [&] { return std::all_of(silent.begin(), silent.end(), closedByTheService); }, 60s))
        << std::count_if(silent.begin(), silent.end(), closedByTheService) << " of " << silentConnections
        << " silent connections were closed";
    ASSERT_NE(emulator.processId(), 0) << "the service ended:\n" << emulator.errorOutput().toStdString();
    const QByteArray log = emulator.errorOutput();
    EXPECT_TRUE(log.contains("trying again every second")) << log.toStdString();
    EXPECT_TRUE(log.contains("written again")) << log.toStdString();
    EXPECT_TRUE(test::runUntil([&] { return openFiles(pid) <= filesAtStart; }, 10s))
        << openFiles(pid) << " files open, " << filesAtStart << " at the start";

    // A client that finishes the TLS handshake and then sends no request (nor WebSocket
    // upgrade) is closed as well.
    {
        const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(
            SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
        SSL_CTX_load_verify_locations(
            context.get(), QFile::encodeName(emulator.authorityPath()).constData(), nullptr);
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
        std::vector<std::unique_ptr<SSL, decltype(&SSL_free)>> encrypted;
        std::vector<int> quiet;
        const auto closeQuiet = qScopeGuard([&] {
            encrypted.clear();
            for (const int socket : quiet)
                ::close(socket);
        });
        for (const QUrl& origin : { emulator.apiOrigin(), emulator.realtimeOrigin() }) {
            const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(socket, 0);
            quiet.push_back(socket);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<quint16>(origin.port()));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            encrypted.emplace_back(SSL_new(context.get()), SSL_free);
            SSL_set_fd(encrypted.back().get(), socket);
            ASSERT_EQ(SSL_connect(encrypted.back().get()), 1) << origin.toString().toStdString();
        }
        // What the handshake left unread (session tickets) is read past first.
        const auto drainedAndClosed = [](int socket) {
            char bytes[512];
            ssize_t got = 0;
            while ((got = ::recv(socket, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) { }
            return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        };
        EXPECT_TRUE(test::runUntil(
            [&] { return std::all_of(quiet.begin(), quiet.end(), drainedAndClosed); }, 30s))
            << "a connection that sent no request after its handshake stayed open";
    }

    // Serving as before: a sign-in is answered and shows in the status.
    const auto service = authenticationServiceOf(emulator, trustingServiceOf(emulator));
    const SMSChallenge challenge
        = test::runUntilFinished(service->requestSMSChallenge(MainlandPhone(u"13800138000"), {}));
    EXPECT_FALSE(test::runUntilFinished(service->verifySMSChallenge(
                     challenge, SMSVerificationCode(test::EmulatorProcess::verificationCode()), {}))
                     .accessToken.reveal()
                     .isEmpty());
    EXPECT_TRUE(test::runUntil(
        [&] {
            return emulator.status()
                       .value(QStringLiteral("requestCounts"))
                       .toObject()
                       .value(QStringLiteral("POST /v1/auth/sms/verify 200"))
                       .toInt()
                == 1;
        },
        10s));
}

} // namespace
} // namespace vantro
