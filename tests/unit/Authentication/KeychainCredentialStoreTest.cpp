/*
 * These tests run the keychain credential store over a fake secret service, reading and planting
 * items behind the store's back to check what it writes and how it treats damaged data. They also
 * make the fake fail or leave requests unanswered, to check how errors map to status codes and
 * what happens to waiting operations when the store is destroyed. The store and the direct item
 * access share one key, so both see the same item. In the failure tests the stored item must
 * survive.
 */
#include "Authentication/KeychainCredentialStore.h"
#include "Authentication/CredentialCodec.h"
#include "Platform/Secrets/FakeSecretItemStore.h"
#include "Support/CancellationError.h"
#include "Support/JsonDecodingError.h"

#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;
using Status = KeychainCredentialStore::Error::Code;

const SecretItemKey key { QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session") };

// The store sits behind a unique_ptr so that a test can destroy it while operations wait and still
// inspect items afterwards.
struct Fixture {
    std::shared_ptr<FakeSecretItemStore> items = std::make_shared<FakeSecretItemStore>();
    std::unique_ptr<KeychainCredentialStore> store
        = std::make_unique<KeychainCredentialStore>(items, key.service, key.account);
};

TEST(KeychainCredentialStoreTest, FollowsTheStoreContractOverTheSecretStore)
{
    Fixture fixture;
    test::CredentialStoreContract::emptyStoreLoadsNothingAndDeletesQuietly(*fixture.store);
    test::CredentialStoreContract::replaceOverwritesAndRoundTrips(*fixture.store);
    test::CredentialStoreContract::operationsTakeEffectInCallOrder(*fixture.store);
}

TEST(KeychainCredentialStoreTest, WritesOneLabelledJsonItemUnderItsKey)
{
    Fixture fixture;
    runUntilFinished(fixture.store->replace(test::CredentialStoreContract::first()));
    // Reading through the fake instead of load checks the stored form itself; a round trip would
    // not notice a wrong label or content type.
    const auto item = fixture.items->item(key);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->label, QStringLiteral("Vantro sign-in session"));
    EXPECT_EQ(item->contentType, QByteArrayLiteral("application/json"));
    EXPECT_EQ(item->secret, CredentialCodec::encode(test::CredentialStoreContract::first()));
    EXPECT_EQ(fixture.items->itemCount(), 1U);
}

TEST(KeychainCredentialStoreTest, DamagedItemFailsWithTheCodecsErrorAndStays)
{
    Fixture fixture;
    // This is valid JSON of the wrong shape, an array of strings, so the codec refuses it. The
    // later "not json" fails one step earlier, in parsing, and keeps that error's own type.
    const SecretItemContent damaged { QStringLiteral("raw"), "application/json", R"(["r","s"])" };
    fixture.items->setItem(key, damaged);
    EXPECT_THROW(runUntilFinished(fixture.store->load()), CredentialCodec::Error);
    fixture.items->setItem(key, { QStringLiteral("raw"), "application/json", "not json" });
    EXPECT_THROW(runUntilFinished(fixture.store->load()), JsonDecodingError);
    // A failed load must not delete the item it could not read.
    EXPECT_EQ(fixture.items->itemCount(), 1U);
}

// Where a Secret Service keeps secrets as text, bytes that were not UTF-8 come back as U+FFFD:
// well-formed JSON around it or not, the item is damaged.
TEST(KeychainCredentialStoreTest, TextHoldingAReplacementCharacterIsUnexpectedData)
{
    Fixture fixture;
    // The bytes EF BF BD encode U+FFFD. The first value parses as an object with both fields, so
    // the codec alone might accept it; the second is no JSON at all. Both must give
    // unexpectedData, not a codec or parsing error.
    for (const QByteArray& data : { QByteArray("{\"refreshToken\":\"r\xef\xbf\xbd\",\"sessionID\":\"s\"}"),
             QByteArray("\xef\xbf\xbd\xef\xbf\xbd") }) {
        SCOPED_TRACE(data.toHex().toStdString());
        fixture.items->setItem(key, { QStringLiteral("raw"), "application/json", data });
        try {
            runUntilFinished(fixture.store->load());
            // Without this line a load that succeeded would skip the catch block and the case
            // would pass unnoticed.
            ADD_FAILURE() << "loaded";
        } catch (const KeychainCredentialStore::Error& error) {
            EXPECT_EQ(error.code(), Status::unexpectedData);
        }
        EXPECT_EQ(fixture.items->itemCount(), 1U);
    }
}

// Each failure of the secret store surfaces with its documented status number, from every
// operation, and changes nothing.
TEST(KeychainCredentialStoreTest, SecretStoreFailuresSurfaceWithTheirStatusAndNothingChanges)
{
    using Code = SecretStoreError::Code;
    // The number is listed apart from the enumerator so that reordering or inserting codes, which
    // would change the reported numbers, breaks the test.
    struct Case {
        Code code;
        Status status;
        qint32 number;
    };
    const std::vector<Case> cases {
        { Code::unexpectedData, Status::unexpectedData, 0 },
        { Code::unavailable, Status::unavailable, 1 },
        { Code::locked, Status::locked, 2 },
        { Code::denied, Status::denied, 3 },
        { Code::failed, Status::failed, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        Fixture fixture;
        // The item is written before the failure is switched on, because a failing replace could
        // not set it up.
        runUntilFinished(fixture.store->replace(test::CredentialStoreContract::first()));
        fixture.items->failure = c.code;
        // Wrapping the calls gives them one type although load returns a value. The vector must
        // outlive the running tasks, since a lambda coroutine reads its captures from the lambda
        // object.
        const std::vector<std::function<QCoro::Task<>()>> operations {
            [&]() -> QCoro::Task<> { co_await fixture.store->load(); },
            [&]() -> QCoro::Task<> {
                co_await fixture.store->replace(test::CredentialStoreContract::second());
            },
            [&]() -> QCoro::Task<> { co_await fixture.store->deleteCredential(); },
        };
        for (const auto& operation : operations) {
            try {
                runUntilFinished(operation());
                ADD_FAILURE() << "succeeded despite the store's failure";
            } catch (const KeychainCredentialStore::Error& error) {
                EXPECT_EQ(error.code(), c.status);
                EXPECT_EQ(static_cast<qint32>(error.code()), c.number);
            }
        }
        fixture.items->failure.reset();
        // Getting the first credential back proves that neither the failed replace, which carried
        // the second one, nor the failed delete took effect.
        EXPECT_EQ(runUntilFinished(fixture.store->load()), test::CredentialStoreContract::first());
    }
}

// Behind an unlock prompt nobody answers, destroying the store returns at once and ends the
// operation in flight and the one queued behind it; nothing is left waiting on the secret store.
TEST(KeychainCredentialStoreTest, DestroyingTheStoreEndsWaitingOperationsWithoutWaiting)
{
    Fixture fixture;
    fixture.items->unanswered = true;
    auto loading = fixture.store->load();
    auto replacing = fixture.store->replace(test::CredentialStoreContract::first());
    // Two operations were called but one request is pending, because the store runs them one after
    // the other.
    ASSERT_TRUE(runUntil([&] { return fixture.items->pendingCount() == 1; }));
    // One more turn of the event loop gives either task a chance to finish too early before the
    // two checks below.
    test::runOneTurn();
    EXPECT_FALSE(loading.isReady());
    EXPECT_FALSE(replacing.isReady());

    // The tasks are still held by the test here, so they outlive the store and must end with an
    // error instead of hanging.
    fixture.store.reset();
    EXPECT_THROW(runUntilFinished(std::move(loading)), CancellationError);
    EXPECT_THROW(runUntilFinished(std::move(replacing)), CancellationError);
    EXPECT_EQ(fixture.items->pendingCount(), 0);
    // The queued replacement, cancelled before it began, wrote nothing.
    EXPECT_EQ(fixture.items->itemCount(), 0U);
}

} // namespace
} // namespace vantro
