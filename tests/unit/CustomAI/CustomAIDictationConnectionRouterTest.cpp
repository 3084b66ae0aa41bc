// The connection router over the real resolver and stores: which back end each stored
// configuration gives, what a broken custom configuration reports, and a new client per
// custom dictation.
#include "CustomAI/CustomAIDictationConnectionRouter.h"
#include "CustomAI/CustomAIConfigurationCoding.h"
#include "CustomAI/CustomAIDiagnosticError.h"
#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "CustomAI/CustomAIStreamingClient.h"
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Platform/Secrets/FakeSecretItemStore.h"
#include "Support/CancellationError.h"

#include "FakeCustomAIServices.h"
#include "support/EventLoop.h"
#include "Domain/FakeDictationStreamingClient.h"

#include <gtest/gtest.h>

#include <variant>

namespace vantro {
namespace {

using test::runUntilFinished;
using Category = DiagnosticCategory;

// Asks the router for connections and checks which back end answers. Its resolver, configuration
// store and secret store are the real classes, working over in-memory defaults and a fake keyring,
// so a test sets the scene with store() and storeKey() and then runs router.connection() to its
// end. The outcome is a cloud session, a custom session or a CustomAIDiagnosticError. This helper
// supplies a complete, enabled document but no keys, which each test has to add itself.
CustomAIConfiguration enabledDocument()
{
    CustomAIConfiguration document;
    document.isEnabled = true;
    document.asrProfiles.emplace("volcengine",
        CustomAIASRSelection { CustomAIASRProviderID::volcengine, "volc.bigasr.auc_turbo", {} });
    document.optimizationProfiles.emplace(
        "glm", CustomAIOptimizationSelection { CustomAIOptimizationProviderID::glm, "glm-5", {} });
    document.selectedASRProviderID = CustomAIASRProviderID::volcengine;
    document.selectedOptimizationProviderID = CustomAIOptimizationProviderID::glm;
    return document;
}

class CustomAIDictationConnectionRouterTest : public ::testing::Test {
protected:
    // These members must stay above the router: members are initialised in the order of
    // declaration, and the router's initialiser copies these pointers.
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<FakeSecretItemStore> keyring = std::make_shared<FakeSecretItemStore>();
    std::shared_ptr<test::FakeCustomAIASR> asr = std::make_shared<test::FakeCustomAIASR>();
    std::shared_ptr<test::FakeCustomAIOptimizer> optimizer = std::make_shared<test::FakeCustomAIOptimizer>();
    std::shared_ptr<DictationStreamingServing> cloudClient
        = std::make_shared<test::FakeDictationStreamingClient>(
            std::make_shared<test::FakeCallLog>(), test::FakeDictationStreamingClient::Options {});
    // The cloud lambda reads both members through this when it is called, so a test can set
    // cloudError after the router has been built.
    int cloudCalls = 0;
    std::exception_ptr cloudError;

    CustomAIDictationConnectionRouter router {
        std::make_shared<CustomAIRuntimeConfigurationResolver>(
            std::make_shared<UserDefaultsCustomAIConfigurationStore>(defaults),
            std::make_shared<CustomAIKeychainSecretStore>(keyring)),
        asr,
        optimizer,
        [this]() -> QCoro::Task<DictationStreamingSession> {
            // Counted before the possible throw, so failed attempts show up in cloudCalls too.
            ++cloudCalls;
            if (cloudError)
                std::rethrow_exception(cloudError);
            co_return DictationStreamingSession { cloudClient, QStringLiteral("cloud-token"),
                DictationBackend::vantroCloud };
        },
        [] {
            return TextOptimizationPrompt { "v5", "digest", 1, "p" };
        },
    };

    void store(const CustomAIConfiguration& document)
    {
        // Written under the key that the real store reads and in the coder's own format, so the
        // router goes through its normal loading path.
        defaults->setData(UserDefaultsCustomAIConfigurationStore::currentKey,
            CustomAIConfigurationCoding::encode(document));
    }
    void storeKey(const QString& account)
    {
        // The secret contains its own account name, for example "sk-asr.volcengine.api-key". A
        // test can thus tell from the value which entry was read, and a mix-up of speech and chat
        // keys would show.
        keyring->setItem({ CustomAIKeychainSecretStore::service, account },
            { "label", "text/plain", "sk-" + account.toUtf8() });
    }
};

TEST_F(CustomAIDictationConnectionRouterTest, ChoosesTheBackEndFromTheStoredConfiguration)
{
    // Empty tags: the two session outcomes need no data, while a failure carries the exact triple
    // expected.
    struct Cloud { };
    struct Custom { };
    using Outcome = std::variant<Cloud, Custom, CustomAIDiagnosticError>;
    const CustomAIDiagnosticError asrTriple(Category::customASR, DiagnosticStage::providerConfiguration,
        DiagnosticCode::providerConfigurationInvalid);
    const CustomAIDiagnosticError optimizationTriple(Category::customOptimization,
        DiagnosticStage::providerConfiguration, DiagnosticCode::providerConfigurationInvalid);
    auto with = [](std::function<void(CustomAIConfiguration&)> change) {
        CustomAIConfiguration document = enabledDocument();
        change(document);
        return document;
    };
    struct Case {
        const char* name;
        // Either a document, which is encoded on storing, or raw bytes for text that the coder
        // would not produce. An empty optional leaves the defaults without any entry.
        std::optional<std::variant<CustomAIConfiguration, QByteArray>> stored;
        std::vector<QString> keys;
        std::optional<SecretStoreError::Code> keyringFailure;
        Outcome expected;
    };
    // The account names follow the pattern category, provider ID, field ID, and match the two
    // selections in enabledDocument().
    const std::vector<QString> bothKeys { "asr.volcengine.api-key", "optimization.glm.api-key" };
    // Three kinds of result are covered. Nothing stored, a disabled document or a provider no
    // longer offered leads to the cloud. A complete setup gives a custom session. An enabled setup
    // that cannot be read or lacks a key is reported, and a missing key is blamed on its own
    // service.
    const std::vector<Case> cases {
        { "nothing stored", std::nullopt, {}, {}, Cloud {} },
        { "disabled", with([](auto& d) { d.isEnabled = false; }), bothKeys, {}, Cloud {} },
        { "enabled", enabledDocument(), bothKeys, {}, Custom {} },
        { "optimisation key missing", enabledDocument(), { "asr.volcengine.api-key" }, {},
            optimizationTriple },
        { "speech key missing", enabledDocument(), { "optimization.glm.api-key" }, {}, asrTriple },
        { "selected provider no longer offered", with([](auto& d) {
             // No keys are stored for this case, and still the result is the cloud and not a
             // missing-key failure: an unavailable provider counts as switched off.
             d.asrProfiles.emplace(
                 "openai", CustomAIASRSelection { CustomAIASRProviderID::openAI, "gpt-4o-transcribe", {} });
             d.selectedASRProviderID = CustomAIASRProviderID::openAI;
         }),
            {}, {}, Cloud {} },
        { "disabled with an invalid profile", with([](auto& d) {
             // A secret field among the plain values makes the profile invalid for the catalog. As
             // the document is disabled, the user still gets the cloud and no error about a setup
             // that is not in use.
             d.isEnabled = false;
             d.asrProfiles.at("volcengine").nonsecretValues[CustomAIFieldID::apiKey] = "sk";
         }),
            {}, {}, Cloud {} },
        { "undecodable document", QByteArray(R"({"schemaVersion":2,"isEnabled":true})"), bothKeys, {},
            asrTriple },
        { "keyring locked", enabledDocument(), bothKeys, SecretStoreError::Code::locked, asrTriple },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so leftovers from the previous case must go. The keyring
        // object is overwritten in place because the secret store holds the same pointer; pointing
        // the fixture at a new object would leave the router with the old one.
        defaults->removeAll();
        *keyring = FakeSecretItemStore();
        cloudCalls = 0;
        if (c.stored) {
            if (const auto* document = std::get_if<CustomAIConfiguration>(&*c.stored))
                store(*document);
            else
                defaults->setData(
                    UserDefaultsCustomAIConfigurationStore::currentKey, std::get<QByteArray>(*c.stored));
        }
        for (const QString& key : c.keys)
            storeKey(key);
        // Set after the keys have been stored, so the failure meets the router's reads and not the
        // preparation. Cases without a failure assign an empty optional here.
        keyring->failure = c.keyringFailure;

        std::optional<DictationStreamingSession> session;
        std::optional<CustomAIDiagnosticError> failure;
        // Only diagnostic errors count as an outcome; an exception of another type ends the test
        // as a failure.
        try {
            session = runUntilFinished(router.connection());
        } catch (const CustomAIDiagnosticError& error) {
            failure = error;
        }
        if (std::holds_alternative<Cloud>(c.expected)) {
            // ASSERT stops the test before an empty session is dereferenced.
            ASSERT_TRUE(session);
            EXPECT_EQ(cloudCalls, 1);
            EXPECT_EQ(session->client, cloudClient);
            EXPECT_EQ(session->accessToken, "cloud-token");
            EXPECT_EQ(session->backend, DictationBackend::vantroCloud);
        } else if (std::holds_alternative<Custom>(c.expected)) {
            ASSERT_TRUE(session);
            EXPECT_EQ(cloudCalls, 0);
            EXPECT_EQ(session->backend, DictationBackend::custom);
            EXPECT_EQ(session->accessToken, QString());
            EXPECT_TRUE(std::dynamic_pointer_cast<CustomAIStreamingClient>(session->client));
        } else {
            ASSERT_TRUE(failure) << "no failure";
            EXPECT_EQ(*failure, std::get<CustomAIDiagnosticError>(c.expected));
            // A broken custom setup must not fall back to the cloud unnoticed: the error is
            // reported and the cloud factory is never called.
            EXPECT_EQ(cloudCalls, 0);
        }
    }
}

TEST_F(CustomAIDictationConnectionRouterTest, EachCustomDictationGetsAFreshClient)
{
    store(enabledDocument());
    storeKey("asr.volcengine.api-key");
    storeKey("optimization.glm.api-key");
    const auto first = runUntilFinished(router.connection());
    const auto second = runUntilFinished(router.connection());
    const auto firstClient = std::dynamic_pointer_cast<CustomAIStreamingClient>(first.client);
    const auto secondClient = std::dynamic_pointer_cast<CustomAIStreamingClient>(second.client);
    // Both casts must have succeeded, otherwise the comparison and the loop below would work with
    // null pointers.
    ASSERT_TRUE(firstClient && secondClient);
    EXPECT_NE(firstClient, secondClient);
    // Each client starts idle with nothing buffered, so no state of one dictation can reach the
    // next. The configuration checks show that the resolved key and model arrive in the client
    // itself.
    for (const auto& client : { firstClient, secondClient }) {
        EXPECT_EQ(client->state(), CustomAIStreamingClient::State::idle);
        EXPECT_EQ(client->mode(), RealtimeSessionMode::smart);
        EXPECT_EQ(client->bufferedBytes(), 0);
        EXPECT_GE(client->bufferCapacity(), 1048576);
        EXPECT_EQ(client->configuration().asr.providerID, "volcengine");
        EXPECT_EQ(client->configuration().asr.value(CustomAIFieldID::apiKey), "sk-asr.volcengine.api-key");
        EXPECT_EQ(client->configuration().optimization.modelID, "glm-5");
    }
    // A change saved between dictations applies to the next one.
    CustomAIConfiguration off = enabledDocument();
    // The same router sees the change without being rebuilt, so the configuration has to be read
    // again for each connection.
    off.isEnabled = false;
    store(off);
    EXPECT_EQ(runUntilFinished(router.connection()).backend, DictationBackend::vantroCloud);
}

TEST_F(CustomAIDictationConnectionRouterTest, CloudFactoryErrorsPassThrough)
{
    // Nothing is stored in this test, so the router takes the cloud path and meets the error
    // there.
    cloudError = std::make_exception_ptr(std::runtime_error("no token"));
    EXPECT_THROW(runUntilFinished(router.connection()), std::runtime_error);
    cloudError = std::make_exception_ptr(CancellationError());
    // The type must survive, so that a caller can tell a cancelled attempt from a failed one.
    EXPECT_THROW(runUntilFinished(router.connection()), CancellationError);
    // Two requests give two factory calls: a failed attempt is neither repeated nor remembered.
    EXPECT_EQ(cloudCalls, 2);
}

} // namespace
} // namespace vantro
