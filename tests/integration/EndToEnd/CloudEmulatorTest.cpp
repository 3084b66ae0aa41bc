#include "EmulatorProcess.h"
#include "SpokenPhrase.h"

#include "API/NetworkAPITransport.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/MainlandPhone.h"
#include "Authentication/OpenAPIAuthenticationService.h"
#include "Authentication/SMSVerificationCode.h"
#include "Billing/BillingServiceError.h"
#include "Billing/OpenAPIBillingService.h"
#include "Streaming/HalvoraneWebSocketTransport.h"
#include "Streaming/RealtimeDictationError.h"
#include "Streaming/StreamingDictationClient.h"
#include "Support/SystemWallClock.h"
#include "support/EventLoop.h"
#include "support/FakeDictationAccessTokenProvider.h"
#include "support/StreamingPrinters.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <cstdlib>
#include <iostream>

// The loopback cloud service on its own, driven by the product's own clients (so every
// answer is read by the same strict decoders the application uses): it signs in with the
// fixed code, rotates sessions, answers the account operations, recognises a phrase spoken
// by espeak-ng, and injects the faults its script names.

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Code = RealtimeDictationError::Code;
using Mode = RealtimeSessionMode;

constexpr qsizetype frameBytes = 3200; // 100 ms

TextOptimizationPrompt testPrompt()
{
    return { QStringLiteral("v1"), QStringLiteral("abc123"), 5, QStringLiteral("tidy.") };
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
        const QList<QSslCertificate> authority = QSslCertificate::fromPath(emulator.authorityPath());
        ASSERT_EQ(authority.size(), 1);
        tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(authority);
        NetworkAPITransport::Options options;
        options.sslConfiguration = tls;
        service = std::make_shared<OpenAPIAuthenticationService>(emulator.apiOrigin(),
            std::make_shared<NetworkAPITransport>(options),
            AuthenticationDiagnosticLogger([](auto, const QString&, const QString&) {}),
            std::make_shared<SystemWallClock>());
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

// Every mode returns the recogniser's own text for the spoken phrase, and the PCM the
// service recorded is exactly what was sent.
TEST_F(CloudEmulatorTest, RecognisesASpokenPhraseInEveryMode)
{
    const AuthenticatedSession session = signIn();
    const QString recording = emulator.path(QStringLiteral("received.pcm"));
    emulator.setFaults(QJsonObject { { QStringLiteral("recordPcm"), recording } });

    std::optional<QString> firstText;
    for (const Mode mode : { Mode::dictation, Mode::verbatim, Mode::smart }) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        const auto outcome = dictate(session.accessToken.reveal(), mode, phrase().pcm);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome))
            << "ended with code " << int(std::get<Code>(outcome));
        const QString text = std::get<QString>(outcome);
        EXPECT_TRUE(phrase().sharesAWordWith(text)) << text.toStdString();
        if (firstText)
            EXPECT_EQ(text, *firstText);
        firstText = text;

        QFile recorded(recording);
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
        EXPECT_TRUE(recorded.readAll() == phrase().pcm);
    }
    ASSERT_TRUE(test::runUntil([&] { return openRealtimeConnections() == 0; }));
}

TEST_F(CloudEmulatorTest, RefusesADictationWithoutAValidAccessToken)
{
    const auto outcome
        = dictate(QStringLiteral("forged-token"), Mode::dictation, QByteArray(frameBytes, '\0'));
    ASSERT_TRUE(std::holds_alternative<Code>(outcome));
    EXPECT_EQ(std::get<Code>(outcome), Code::authRequired);
}

TEST_F(CloudEmulatorTest, DelaysTheStartByTheScriptedHandshakeDelay)
{
    const AuthenticatedSession session = signIn();
    emulator.setFaults(QJsonObject { { QStringLiteral("handshakeDelayMs"), 1500 } });
    const auto client = dictationClient();
    QElapsedTimer elapsed;
    elapsed.start();
    test::runUntilFinished(
        client->start(session.accessToken.reveal(), Mode::dictation, ignorePartial, ignoreOrganizing), 10s);
    EXPECT_GE(elapsed.elapsed(), 1500);
    test::runUntilFinished(client->cancel());
}

struct FaultCase {
    const char* name;
    QJsonObject script;
    Mode mode;
    Code expected;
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
    ::testing::Values(
        FaultCase { "CloseAtStarted", at("closeAtMessage", 0), Mode::dictation, Code::serviceUnavailable },
        FaultCase { "CloseAtPartial", at("closeAtMessage", 1), Mode::dictation, Code::serviceUnavailable },
        FaultCase { "CloseAtFinal", at("closeAtMessage", 2), Mode::dictation, Code::serviceUnavailable },
        FaultCase { "CloseAtEnded", at("closeAtMessage", 3), Mode::dictation, Code::serviceUnavailable },
        FaultCase { "CloseAtSmartFinal", at("closeAtMessage", 3), Mode::smart, Code::serviceUnavailable },
        FaultCase {
            "MalformedStarted", at("malformedAtMessage", 0), Mode::dictation, Code::protocolViolation },
        FaultCase { "MalformedFinal", at("malformedAtMessage", 2), Mode::dictation, Code::protocolViolation },
        FaultCase { "ServerFailure",
            QJsonObject { { QStringLiteral("failureCode"), QStringLiteral("BILLING_QUOTA_EXHAUSTED") } },
            Mode::verbatim, Code::billingQuotaExhausted }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
