// The custom-AI secret store over the fake Secret Service: the store contract, what one item
// looks like, how the Secret Service's failures are reported, and that destroying the store
// ends what it waits for.
#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "Platform/Secrets/FakeSecretItemStore.h"
#include "Support/CancellationError.h"

#include "support/CustomAISecretStoreContract.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using Code = CustomAISecretStoreError::Code;

// Drives the secret store against a fake item store, which the tests use in two ways: to look at
// the items the store wrote, and to make the next calls fail or stay unanswered. This reference
// names the one secret that most tests load, replace and remove; its three parts become the
// account under which the item is kept.
const CustomAISecretReference reference { CustomAIServiceCategory::optimization, "volcengine",
    CustomAIFieldID::apiKey };

class CustomAIKeychainSecretStoreTest : public ::testing::Test {
protected:
    // Declared before the store, whose initialiser uses it. The tests keep their own pointer so
    // they can inspect and steer what lies beneath the store.
    std::shared_ptr<FakeSecretItemStore> items = std::make_shared<FakeSecretItemStore>();
    CustomAIKeychainSecretStore store { items };

    // Gives the shared contract a way past the store: the first function plants an item directly,
    // the second reports how many items an account has, 0 or 1. Both hold this, so they must not
    // outlive the fixture.
    test::CustomAISecretStoreBacking backing()
    {
        return { [this](const QString& account, const QByteArray& bytes) {
                    items->setItem(
                        { CustomAIKeychainSecretStore::service, account }, { "other", "text/plain", bytes });
                },
            [this](const QString& account) {
                return items->item({ CustomAIKeychainSecretStore::service, account }) ? 1 : 0;
            } };
    }
};

TEST_F(CustomAIKeychainSecretStoreTest, FollowsTheStoreContract)
{
    test::CustomAISecretStoreContract::absentItemsLoadAsNoneAndRemoveQuietly(store, backing());
    test::CustomAISecretStoreContract::replaceRoundTripsOneItemPerReference(store, backing());
    test::CustomAISecretStoreContract::valueTestHoldsBothWays(store, backing());
}

TEST_F(CustomAIKeychainSecretStoreTest, OneItemHoldsTheValueBytesUnderServiceAndAccount)
{
    runUntilFinished(store.replace(SecretString(QStringLiteral("sk-密钥")), reference));
    // Service and account are spelled out instead of taken from the constant, because items
    // already saved can be found only under these exact names. A change to either string would
    // leave users' stored keys behind.
    const auto item = items->item({ "com.halvorane.macos.custom-ai", "optimization.volcengine.api-key" });
    ASSERT_TRUE(item);
    EXPECT_EQ(item->secret, QStringLiteral("sk-密钥").toUtf8());
    EXPECT_EQ(item->contentType, "text/plain");
    // The label names the reference, never the value.
    EXPECT_FALSE(item->label.contains(QStringLiteral("sk-")));
    EXPECT_EQ(items->itemCount(), 1u);
}

TEST_F(CustomAIKeychainSecretStoreTest, SecretServiceFailuresCarryTheirStatus)
{
    struct Case {
        SecretStoreError::Code failure;
        Code code;
        qint32 status;
    };
    // Each row ties a failure of the item store to the code and number the caller sees. For
    // example, locked must arrive as Code::locked with -25308. Only unexpectedData changes its
    // name, to unreadableItem.
    const std::vector<Case> cases {
        { SecretStoreError::Code::unexpectedData, Code::unreadableItem, -26275 },
        { SecretStoreError::Code::unavailable, Code::unavailable, -25291 },
        { SecretStoreError::Code::locked, Code::locked, -25308 },
        { SecretStoreError::Code::denied, Code::denied, -25293 },
        { SecretStoreError::Code::failed, Code::failed, -2070 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        items->failure = c.failure;
        // Functions rather than tasks, so that each call starts when its turn comes. The vector
        // also keeps the lambdas alive while their coroutines run, since these reach their
        // captures through the lambda object.
        const std::vector<std::function<QCoro::Task<>()>> calls {
            [&]() -> QCoro::Task<> { co_await store.load(reference); },
            [&]() -> QCoro::Task<> { co_await store.replace(SecretString(QStringLiteral("sk")), reference); },
            [&]() -> QCoro::Task<> { co_await store.remove(reference); },
        };
        for (const auto& call : calls) {
            try {
                runUntilFinished(call());
                ADD_FAILURE() << "succeeded";
            } catch (const CustomAISecretStoreError& error) {
                EXPECT_EQ(error.code(), c.code);
                EXPECT_EQ(error.status(), c.status);
            }
        }
    }
    // Checked apart from the table because no item store failure leads to it: the value itself is
    // at fault.
    EXPECT_EQ(CustomAISecretStoreError(Code::invalidValue).status(), -50);
}

// A value with a line break is turned down before the item store is called at all, which the empty
// call list shows.
TEST_F(CustomAIKeychainSecretStoreTest, RefusedValueNeverReachesTheSecretService)
{
    EXPECT_THROW(runUntilFinished(store.replace(SecretString(QStringLiteral("sk\n")), reference)),
        CustomAISecretStoreError);
    EXPECT_TRUE(items->calls.empty());
}

TEST_F(CustomAIKeychainSecretStoreTest, DestroyingTheStoreEndsWaitingCalls)
{
    // A store of its own, since the fixture's member cannot be destroyed in the middle of a test.
    auto owned = std::make_unique<CustomAIKeychainSecretStore>(items);
    items->unanswered = true;
    auto loading = owned->load(reference);
    auto removing = owned->remove(reference);
    // Lets the load reach the item store, so that one call is waiting for its answer and the other
    // is queued behind it when the store goes away. Both have to end with CancellationError
    // instead of hanging.
    test::drain();
    EXPECT_EQ(items->pendingCount(), 1); // one at a time: the removal waits behind the load
    owned.reset();
    EXPECT_THROW(runUntilFinished(std::move(loading)), CancellationError);
    EXPECT_THROW(runUntilFinished(std::move(removing)), CancellationError);
}

} // namespace
} // namespace vantro
