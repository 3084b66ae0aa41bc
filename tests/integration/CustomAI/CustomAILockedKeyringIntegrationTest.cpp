// The custom-AI secret store and resolver against a real gnome-keyring whose collection is
// locked and whose unlock prompt nobody answers: every call fails as locked by the deadline,
// the resolver passes that failure on, and nothing falls back to a value kept elsewhere.
#include "CustomAI/CustomAIConfigurationCoding.h"
#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "CustomAI/CustomAIRuntimeConfigurationResolver.h"
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Platform/Secrets/SecretServiceItemStore.h"

#include "../Keyring/KeyringTestSupport.h"
#include "../Keyring/SilentUnlockPrompter.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::runUntilFinished;
using Code = CustomAISecretStoreError::Code;

// The store gives up on a call after this long. The tests wait 10 s more, 11.5 s in all, so that
// the store's own failure comes before the test's bound.
constexpr auto deadline = 1500ms;
const CustomAISecretReference asrKey { CustomAIServiceCategory::asr, "alibaba-bailian",
    CustomAIFieldID::apiKey };

// The cases share one prompter and one locked collection, set up once for the suite; each case
// makes its own store.
class CustomAILockedKeyringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prompter = new test::SilentUnlockPrompter();
        // The item has to go in while the collection is still open, so the lock comes last. It
        // lies under the account that asrKey leads to, so the calls meet an item that exists.
        test::storeRawSecret(test::anySecretSchema(), "com.halvorane.macos.custom-ai",
            "asr.alibaba-bailian.api-key", "sk-stored-before-locking");
        test::lockDefaultCollection();
    }
    static void TearDownTestSuite()
    {
        delete s_prompter;
        s_prompter = nullptr;
    }
    // Checked before each case: if another prompter held the name, it could answer the unlock
    // prompt. A failed assertion here keeps the case's body from running.
    void SetUp() override { ASSERT_TRUE(s_prompter->isRegistered()) << "another prompter owns the bus name"; }

    static std::shared_ptr<CustomAIKeychainSecretStore> makeStore()
    {
        return std::make_shared<CustomAIKeychainSecretStore>(
            std::make_shared<SecretServiceItemStore>(CustomAIKeychainSecretStore::schemaName(), deadline));
    }

    static test::SilentUnlockPrompter* s_prompter;
};

test::SilentUnlockPrompter* CustomAILockedKeyringTest::s_prompter = nullptr;

TEST_F(CustomAILockedKeyringTest, EveryCallFailsAsLocked)
{
    const auto store = makeStore();
    // Each lambda is a coroutine whose captures live in the lambda object, not in the coroutine's
    // frame. The vector keeps those objects alive until the loop has run each task to its end.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> calls {
        { "load", [&]() -> QCoro::Task<> { co_await store->load(asrKey); } },
        { "replace",
            [&]() -> QCoro::Task<> {
                co_await store->replace(SecretString(QStringLiteral("sk-new")), asrKey);
            } },
        { "remove", [&]() -> QCoro::Task<> { co_await store->remove(asrKey); } },
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            runUntilFinished(call(), deadline + 10s);
            // This records a failure without throwing, so the loop still tries the remaining
            // calls.
            ADD_FAILURE() << "succeeded on a locked keyring";
        } catch (const CustomAISecretStoreError& error) {
            EXPECT_EQ(error.code(), Code::locked);
            EXPECT_EQ(error.status(), -25308);
        }
        // Still one item: the failed replace added no second one and the failed remove deleted
        // none. The count says nothing about the item's value.
        EXPECT_EQ(test::secretItemCount("com.halvorane.macos.custom-ai", "asr.alibaba-bailian.api-key"), 1);
    }
}

TEST_F(CustomAILockedKeyringTest, ResolverPassesTheLockedFailureOn)
{
    CustomAIConfiguration document;
    document.isEnabled = true;
    document.asrProfiles.emplace("alibaba-bailian",
        CustomAIASRSelection { CustomAIASRProviderID::alibabaBailian, "fun-asr-flash-2026-06-15", {} });
    document.optimizationProfiles.emplace(
        "kimi", CustomAIOptimizationSelection { CustomAIOptimizationProviderID::kimi, "kimi-k3", {} });
    document.selectedASRProviderID = CustomAIASRProviderID::alibabaBailian;
    document.selectedOptimizationProviderID = CustomAIOptimizationProviderID::kimi;
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    // The resolver gets its configuration from these defaults, so the document must be encoded
    // into them before resolve() runs.
    defaults->setData(
        UserDefaultsCustomAIConfigurationStore::currentKey, CustomAIConfigurationCoding::encode(document));
    CustomAIRuntimeConfigurationResolver resolver(
        std::make_shared<UserDefaultsCustomAIConfigurationStore>(defaults), makeStore());
    try {
        runUntilFinished(resolver.resolve(), deadline + 10s);
        ADD_FAILURE() << "resolved with a locked keyring";
    } catch (const CustomAISecretStoreError& error) {
        EXPECT_EQ(error.code(), Code::locked);
    }

    // Switched off, the keyring is not needed at all.
    document.isEnabled = false;
    // The resolver stays the same, so it must pick up the changed document rather than reuse the
    // earlier one.
    defaults->setData(
        UserDefaultsCustomAIConfigurationStore::currentKey, CustomAIConfigurationCoding::encode(document));
    // A locked failure would be thrown out of this call and fail the case, so a plain empty result
    // shows that the lock did not matter.
    EXPECT_FALSE(runUntilFinished(resolver.resolve(), 5s));
}

} // namespace
} // namespace vantro
