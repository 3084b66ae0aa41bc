// The runtime resolver over the real configuration store (in-memory defaults) and the real
// secret store (fake Secret Service): every way a stored configuration resolves or fails.
#include "CustomAI/CustomAIRuntimeConfigurationResolver.h"
#include "CustomAI/CustomAIConfigurationCoding.h"
#include "CustomAI/CustomAIConfigurationStoreError.h"
#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Platform/Secrets/FakeSecretItemStore.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <variant>

namespace vantro {
namespace {

using test::runUntilFinished;
using ASR = CustomAIASRProviderID;
using Optimization = CustomAIOptimizationProviderID;
using Field = CustomAIFieldID;
using Category = CustomAIServiceCategory;

// The account joins category, provider and "api-key" with dots. These strings must match what the
// secret store looks up; with a different spelling the key would count as missing.
const QString asrKeyAccount = QStringLiteral("asr.alibaba-bailian.api-key");
const QString chatKeyAccount = QStringLiteral("optimization.volcengine.api-key");

// Enabled: Alibaba Bailian speech recognition, Volcengine chat with an endpoint.
CustomAIConfiguration enabledDocument()
{
    // The valid starting point from which with() derives its variants. Changing it shifts many
    // rows at once, as well as the provider and model that ResolvedSelectionsCarryProviderAndModel
    // spells out.
    CustomAIConfiguration document;
    document.isEnabled = true;
    document.asrProfiles.emplace(
        "alibaba-bailian", CustomAIASRSelection { ASR::alibabaBailian, "fun-asr-flash-2026-06-15", {} });
    document.optimizationProfiles.emplace("volcengine",
        CustomAIOptimizationSelection {
            Optimization::volcengine, "doubao-seed-2-0-lite-260215", { { Field::endpointID, "ep-2026" } } });
    // A profile in the maps takes effect only through these selected IDs. The cases that change a
    // provider therefore add a profile and move the ID to it.
    document.selectedASRProviderID = ASR::alibabaBailian;
    document.selectedOptimizationProviderID = Optimization::volcengine;
    return document;
}

// The outcomes a case expects.
struct Cloud { };
// The plain values by field, secret and nonsecret together: the chat map holds the API key from
// the keyring and the endpoint from the document. The maps are compared whole, so a surplus field
// fails a case just as a missing one does.
struct Resolved {
    std::map<Field, QString> asr;
    std::map<Field, QString> optimization;
};
// The field names its category and provider too, which tells a missing speech key from a missing
// chat key.
struct MissingField {
    CustomAIMissingField field;
};
struct RuntimeInvalid { };
struct StoreFailure {
    CustomAIConfigurationStoreError::Code code;
};
struct SecretFailure {
    CustomAISecretStoreError::Code code;
};
using Outcome = std::variant<Cloud, Resolved, MissingField, RuntimeInvalid, StoreFailure, SecretFailure>;

// One row: what is stored, what the keyring holds or how it fails, and what resolve() must then
// do.
struct Case {
    const char* name;
    // The stored document (none: nothing stored), or raw bytes under the current key.
    std::variant<std::monostate, CustomAIConfiguration, QByteArray> stored;
    // These go into the keyring under the store's service name as UTF-8 bytes, unchecked, so a row
    // can also plant a bad value such as " sk".
    std::map<QString, QString> secrets; // account -> value
    std::optional<SecretStoreError::Code> keyringFailure;
    Outcome expected;
};

// Changes a fresh copy of the enabled document, so a row differs from a valid configuration only
// by what its lambda does, and rows cannot affect each other.
CustomAIConfiguration with(std::function<void(CustomAIConfiguration&)> change)
{
    CustomAIConfiguration document = enabledDocument();
    change(document);
    return document;
}

// Written as raw JSON because this layout differs from the current document: one selection per
// category, with provider and model inside it, instead of profiles and a selected ID. Both
// categories use alibaba-bailian, so they need two accounts that differ only in their prefix.
QByteArray versionOne(bool enabled)
{
    return QByteArray(R"({"schemaVersion":1,"isEnabled":)") + (enabled ? "true" : "false")
        + R"(,"asr":{"providerID":"alibaba-bailian","modelID":"fun-asr-flash-2026-06-15","nonsecretValues":[]},)"
          R"("optimization":{"providerID":"alibaba-bailian","modelID":"qwen3.7-plus","nonsecretValues":[]}})";
}

const std::map<QString, QString> bothKeys { { asrKeyAccount, "sk-asr" }, { chatKeyAccount, "sk-chat" } };

std::vector<Case> cases()
{
    // The stored bytes have three distinct edges. Nothing stored means the cloud, stored but empty
    // data is an error that shares its code with oversized data, and 16385 bytes are too many. For
    // version 1 a keyring failure surfaces even though the document is switched off, while a
    // switched-off current document resolves to the cloud with the keyring unavailable.
    return {
        { "nothing stored", std::monostate {}, bothKeys, {}, Cloud {} },
        { "disabled", with([](auto& d) { d.isEnabled = false; }), bothKeys, {}, Cloud {} },
        { "enabled", enabledDocument(), bothKeys, {},
            Resolved { { { Field::apiKey, "sk-asr" } },
                { { Field::apiKey, "sk-chat" }, { Field::endpointID, "ep-2026" } } } },
        { "speech key missing", enabledDocument(), { { chatKeyAccount, "sk-chat" } }, {},
            MissingField { { Category::asr, "alibaba-bailian", Field::apiKey } } },
        { "chat key missing", enabledDocument(), { { asrKeyAccount, "sk-asr" } }, {},
            MissingField { { Category::optimization, "volcengine", Field::apiKey } } },
        { "both keys missing: speech recognition first", enabledDocument(), {}, {},
            MissingField { { Category::asr, "alibaba-bailian", Field::apiKey } } },
        { "speech provider no longer offered", with([](auto& d) {
             // The profile is added so that the selected ID has one, which leaves the provider
             // itself as the reason for the outcome. No key is stored either, so a result of Cloud
             // rather than MissingField shows that the provider is ruled out before a missing key
             // is reported.
             d.asrProfiles.emplace("iflytek", CustomAIASRSelection { ASR::iflytek, "iat-v2", {} });
             d.selectedASRProviderID = ASR::iflytek;
         }),
            {}, {}, Cloud {} },
        { "chat provider no longer offered", with([](auto& d) {
             // The speech half is still valid here, yet the outcome is Cloud for both: the
             // configuration is not resolved by halves.
             d.optimizationProfiles.emplace(
                 "openai", CustomAIOptimizationSelection { Optimization::openAI, "gpt-5.6-luna", {} });
             d.selectedOptimizationProviderID = Optimization::openAI;
         }),
            {}, {}, Cloud {} },
        { "optional endpoint with a line feed is left out", with([](auto& d) {
             // A bad value in an optional field is dropped and the rest resolves. A bad value for
             // the required key, " sk" further down, fails with unreadableItem instead.
             d.optimizationProfiles.at("volcengine").nonsecretValues[Field::endpointID] = "ep\n1";
         }),
            bothKeys, {}, Resolved { { { Field::apiKey, "sk-asr" } }, { { Field::apiKey, "sk-chat" } } } },
        { "optional endpoint with a leading space is left out", with([](auto& d) {
             d.optimizationProfiles.at("volcengine").nonsecretValues[Field::endpointID] = " ep";
         }),
            bothKeys, {}, Resolved { { { Field::apiKey, "sk-asr" } }, { { Field::apiKey, "sk-chat" } } } },
        { "keyring locked", enabledDocument(), bothKeys, SecretStoreError::Code::locked,
            SecretFailure { CustomAISecretStoreError::Code::locked } },
        { "stored key not a valid value", enabledDocument(),
            { { asrKeyAccount, " sk" }, { chatKeyAccount, "sk-chat" } }, {},
            SecretFailure { CustomAISecretStoreError::Code::unreadableItem } },
        { "keyring unreachable while switched off", with([](auto& d) { d.isEnabled = false; }), {},
            SecretStoreError::Code::unavailable, Cloud {} },
        { "disabled with an invalid profile still leaves dictation to the cloud", with([](auto& d) {
             d.isEnabled = false;
             // A key among the nonsecret values makes the profile invalid. Being switched off
             // takes precedence, so this gives Cloud, while the same kind of change in an enabled
             // document gives RuntimeInvalid below.
             d.optimizationProfiles.at("volcengine").nonsecretValues[Field::apiKey] = "sk-in-the-document";
         }),
            {}, {}, Cloud {} },
        { "disabled with a retired model", with([](auto& d) {
             d.isEnabled = false;
             // An unknown model in a switched-off document must not become an error either, or an
             // old selection would block dictation that does not use it.
             d.asrProfiles.at("alibaba-bailian").modelID = "paraformer-v1";
         }),
            {}, {}, Cloud {} },
        { "enabled with an invalid profile", with([](auto& d) {
             d.optimizationProfiles.at("volcengine").nonsecretValues[Field::apiKey] = "sk";
         }),
            bothKeys, {}, RuntimeInvalid {} },
        { "undecodable", QByteArray("{\"schemaVersion\":2"), bothKeys, {},
            StoreFailure { CustomAIConfigurationStoreError::Code::invalidConfiguration } },
        { "oversized", QByteArray(16385, ' '), bothKeys, {},
            StoreFailure { CustomAIConfigurationStoreError::Code::oversizedConfiguration } },
        { "empty", QByteArray(), bothKeys, {},
            StoreFailure { CustomAIConfigurationStoreError::Code::oversizedConfiguration } },
        { "version 1 enabled", versionOne(true),
            { { "asr.alibaba-bailian.api-key", "sk-a" }, { "optimization.alibaba-bailian.api-key", "sk-o" } },
            {}, Resolved { { { Field::apiKey, "sk-a" } }, { { Field::apiKey, "sk-o" } } } },
        { "version 1 untouched defaults", versionOne(false), {}, {}, Cloud {} },
        { "version 1 with a keyring failure", versionOne(false), {}, SecretStoreError::Code::denied,
            SecretFailure { CustomAISecretStoreError::Code::denied } },
    };
}

class CustomAIRuntimeConfigurationResolverTest : public ::testing::Test {
protected:
    // The fixture and the resolver's stores share this object and the keyring, so a test can
    // change what the resolver reads without rebuilding it. Both must stay declared above the
    // resolver, whose initializer uses them.
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<FakeSecretItemStore> keyring = std::make_shared<FakeSecretItemStore>();
    CustomAIRuntimeConfigurationResolver resolver { std::make_shared<UserDefaultsCustomAIConfigurationStore>(
                                                        defaults),
        std::make_shared<CustomAIKeychainSecretStore>(keyring) };

    // Puts the fixture into the state of one row. The table runs through a single fixture, so
    // whatever the previous row left must be cleared first. The expected outcome is not read here.
    void arrange(const Case& c)
    {
        // The keyring is reset on the next line by assigning through the pointer. Pointing the
        // member at a new object would leave the resolver with the old one. The reset also empties
        // the recorded calls that a later test counts.
        defaults->removeAll();
        *keyring = FakeSecretItemStore();
        if (const auto* document = std::get_if<CustomAIConfiguration>(&c.stored))
            defaults->setData(UserDefaultsCustomAIConfigurationStore::currentKey,
                CustomAIConfigurationCoding::encode(*document));
        // Raw bytes go around the encoder, which is how a cut-off, empty or oversized document can
        // be stored. When the row holds monostate, neither branch runs and the key stays absent.
        if (const auto* bytes = std::get_if<QByteArray>(&c.stored))
            defaults->setData(UserDefaultsCustomAIConfigurationStore::currentKey, *bytes);
        for (const auto& [account, value] : c.secrets)
            keyring->setItem(
                { CustomAIKeychainSecretStore::service, account }, { "label", "text/plain", value.toUtf8() });
        // Set last, so that the items above are stored while no failure is in force. An empty
        // optional leaves the keyring working.
        keyring->failure = c.keyringFailure;
    }
};

// Unwraps the secret strings so that they can be compared with the plain maps in Resolved.
std::map<Field, QString> revealed(const CustomAIRuntimeSelection& selection)
{
    std::map<Field, QString> values;
    for (const auto& [field, value] : selection.values)
        values.emplace(field, value.reveal());
    return values;
}

TEST_F(CustomAIRuntimeConfigurationResolverTest, ResolvesOrFailsAsTheStoredConfigurationSays)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        arrange(c);
        std::optional<CustomAIRuntimeConfiguration> result;
        std::exception_ptr error;
        try {
            result = runUntilFinished(resolver.resolve());
        } catch (...) {
            // The exception is kept rather than judged here, because what counts as right depends
            // on the type of the expected outcome, known only inside the visitor.
            error = std::current_exception();
        }
        // The visitor is compiled once per outcome type. A failing ASSERT inside it returns from
        // the lambda only, so the loop goes on with the next row.
        std::visit(
            [&](const auto& expected) {
                using Expected = std::decay_t<decltype(expected)>;
                // Leaving the work to the cloud is a normal result: no exception, and an empty
                // optional.
                if constexpr (std::is_same_v<Expected, Cloud>) {
                    EXPECT_FALSE(error);
                    EXPECT_FALSE(result.has_value());
                } else if constexpr (std::is_same_v<Expected, Resolved>) {
                    // Both checks must stop the visitor, because the comparisons after them
                    // dereference the result.
                    ASSERT_FALSE(error);
                    ASSERT_TRUE(result.has_value());
                    EXPECT_EQ(revealed(result->asr), expected.asr);
                    EXPECT_EQ(revealed(result->optimization), expected.optimization);
                } else {
                    ASSERT_TRUE(error) << "resolved";
                    try {
                        // Thrown again so that the catch clauses can recover the concrete type. An
                        // error of none of the three types leaves the visitor and fails the test.
                        std::rethrow_exception(error);
                    } catch (const CustomAIRuntimeConfigurationError& failure) {
                        // This must be decided at compile time: expected.field exists only in
                        // MissingField, and a plain if would not compile for the other outcomes.
                        if constexpr (std::is_same_v<Expected, MissingField>) {
                            EXPECT_EQ(failure.code(),
                                CustomAIRuntimeConfigurationError::Code::missingRequiredField);
                            EXPECT_EQ(failure.missingField(), expected.field);
                        } else {
                            // Reached for the other failure outcomes as well. If a row expected a
                            // store or secret failure and a runtime error came instead, this line
                            // fails it. The inner parentheses keep the comma of the template
                            // arguments from splitting the macro's argument.
                            EXPECT_TRUE((std::is_same_v<Expected, RuntimeInvalid>));
                            EXPECT_EQ(failure.code(),
                                CustomAIRuntimeConfigurationError::Code::invalidConfiguration);
                        }
                    } catch (const CustomAIConfigurationStoreError& failure) {
                        if constexpr (std::is_same_v<Expected, StoreFailure>)
                            EXPECT_EQ(failure.code(), expected.code);
                        else
                            ADD_FAILURE() << "store error " << failure.what();
                    } catch (const CustomAISecretStoreError& failure) {
                        if constexpr (std::is_same_v<Expected, SecretFailure>)
                            EXPECT_EQ(failure.code(), expected.code);
                        else
                            ADD_FAILURE() << "secret store error " << failure.what();
                    }
                }
            },
            c.expected);
    }
}

TEST_F(CustomAIRuntimeConfigurationResolverTest, ResolvedSelectionsCarryProviderAndModel)
{
    // The last member only fills the row, since arrange does not look at it. The real expectations
    // follow below.
    arrange({ "enabled", enabledDocument(), bothKeys, {}, Cloud {} });
    const auto resolved = runUntilFinished(resolver.resolve());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->asr.providerID, "alibaba-bailian");
    EXPECT_EQ(resolved->asr.modelID, "fun-asr-flash-2026-06-15");
    EXPECT_EQ(resolved->optimization.providerID, "volcengine");
    EXPECT_EQ(resolved->optimization.modelID, "doubao-seed-2-0-lite-260215");
    // Nothing of a key shows when the configuration is printed.
    const std::string printed = ::testing::PrintToString(*resolved);
    // Both stored keys begin with "sk-", so this one search covers the speech key and the chat
    // key.
    EXPECT_EQ(printed.find("sk-"), std::string::npos) << printed;
    // Shows that the values were printed in redacted form; without it, a printout that left them
    // out entirely would pass as well.
    EXPECT_NE(printed.find("(redacted)"), std::string::npos) << printed;
}

TEST_F(CustomAIRuntimeConfigurationResolverTest, LegacyReferencesAreReadOnlyForVersionOne)
{
    // Version 2 switched off: the keyring is never asked.
    arrange({ "disabled", with([](auto& d) { d.isEnabled = false; }), bothKeys, {}, Cloud {} });
    EXPECT_FALSE(runUntilFinished(resolver.resolve()));
    // The list starts out empty because arrange has just replaced the keyring's contents, so no
    // call from an earlier step can show up here.
    EXPECT_TRUE(keyring->calls.empty());

    // Version 1: exactly the selected providers' required secret fields, then (enabled) the
    // values themselves.
    arrange({ "version 1", versionOne(false), { { "asr.alibaba-bailian.api-key", "sk-a" } }, {}, Cloud {} });
    EXPECT_FALSE(
        runUntilFinished(resolver.resolve())); // the speech selection survives, the document stays off
    // One load for the speech key, which is stored, and one for the chat key, which is not. The
    // missing second key raises no error while the document is off. A third load would mean that
    // the values were being read although nothing is enabled.
    EXPECT_EQ(keyring->calls, (std::vector<std::string> { "load", "load" }));
}

} // namespace
} // namespace vantro
