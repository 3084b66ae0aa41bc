/*
 * Checks how a refresh credential is turned into JSON and back, that its description hides the
 * stored values, and that the in-memory store used by tests behaves like a real store. Decoding is
 * strict, and the tests fold its results and errors into one comparable value so that a table can
 * cover them. The store tests start coroutines and drive the event loop by hand, because there the
 * order of the calls is what matters.
 */
#include "Authentication/CredentialCodec.h"
#include "Authentication/KeychainCredentialStore.h"
#include "Support/JsonDecodingError.h"

#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/InMemoryCredentialStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;

// How a decode ended: the credential, invalidShape, or a JSON failure of the given kind.
using Outcome = std::variant<StoredRefreshCredential, CredentialCodec::Error, JsonDecodingError::Code>;

// Turns both expected exception types into values. An exception of another type passes through and
// fails the test.
Outcome decodeOutcome(const QByteArray& data)
{
    try {
        return CredentialCodec::decode(data);
    } catch (const CredentialCodec::Error& error) {
        return error;
    } catch (const JsonDecodingError& error) {
        return error.code();
    }
}

StoredRefreshCredential credential(const char* token, const char* session, std::optional<QString> phone)
{
    return StoredRefreshCredential { SecretString(QString::fromUtf8(token)), QString::fromUtf8(session),
        phone };
}

TEST(CredentialCodecTest, ReadsOnlyTheExactShape)
{
    const auto invalidShape = CredentialCodec::Error(CredentialCodec::Error::Code::invalidShape);
    using Kind = JsonDecodingError::Code;
    struct Case {
        const char* data;
        Outcome expected;
    };
    // Key order is free, and a null phone equals an absent one. An unknown key is refused even
    // when its value is null, while empty strings are accepted. A missing required key is
    // invalidShape, but a key present with null is valueNotFound and one of another type is
    // typeMismatch.
    const std::vector<Case> cases {
        { R"({"refreshToken":"r","sessionID":"s","maskedPhone":"138****0000"})",
            credential("r", "s", "138****0000") },
        { R"({"sessionID":"s","refreshToken":"r"})", credential("r", "s", std::nullopt) },
        { R"({"refreshToken":"r","sessionID":"s","maskedPhone":null})", credential("r", "s", std::nullopt) },
        { R"({"refreshToken":"","sessionID":""})", credential("", "", std::nullopt) },
        { R"({"refreshToken":"r","sessionID":"s","extra":null})", invalidShape },
        { R"({"refreshToken":"r","sessionID":"s","accessToken":"a"})", invalidShape },
        { R"({"refreshToken":"r"})", invalidShape },
        { R"({"sessionID":"s"})", invalidShape },
        { R"({})", invalidShape },
        { R"(["r","s"])", invalidShape },
        { R"("text")", invalidShape },
        { R"(42)", invalidShape },
        { R"({"refreshToken":null,"sessionID":"s"})", Kind::valueNotFound },
        { R"({"refreshToken":"r","sessionID":7})", Kind::typeMismatch },
        { R"({"refreshToken":"r","sessionID":"s","maskedPhone":1380000})", Kind::typeMismatch },
        { R"({"refreshToken":"r","sessionID":"s")", Kind::dataCorrupted },
        { "not json", Kind::dataCorrupted },
        { "", Kind::dataCorrupted },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(decodeOutcome(QByteArray(c.data)), c.expected);
    }
}

TEST(CredentialCodecTest, EncodesCompactlyAndLeavesOutAnAbsentPhone)
{
    // The slash in the token must stay unescaped, and the absent phone leaves no key behind, not
    // even a null.
    EXPECT_EQ(CredentialCodec::encode(credential("r/1", "s", std::nullopt)),
        R"({"refreshToken":"r/1","sessionID":"s"})");
    // The quote must be escaped, while the accented letter is written as its two UTF-8 bytes, C3
    // A9. The keys come out in alphabetical order.
    const auto full = credential("r\"\u00E9", "s", QStringLiteral("138****0000"));
    EXPECT_EQ(CredentialCodec::encode(full),
        "{\"maskedPhone\":\"138****0000\",\"refreshToken\":\"r\\\"\xC3\xA9\",\"sessionID\":\"s\"}");
    EXPECT_EQ(CredentialCodec::decode(CredentialCodec::encode(full)), full);
}

TEST(CredentialCodecTest, OversizedDataIsRefusedBeforeParsing)
{
    // The token alone fills the limit, so the JSON around it takes the data over. The text is
    // otherwise well formed, so dataCorrupted can come just from its size.
    const QByteArray huge
        = R"({"refreshToken":")" + QByteArray(CredentialCodec::maximumBytes, 'a') + R"(","sessionID":"s"})";
    EXPECT_EQ(decodeOutcome(huge), Outcome(JsonDecodingError::Code::dataCorrupted));
}

TEST(StoredRefreshCredentialTest, DescriptionShowsNothingStored)
{
    const auto value = credential("refresh-secret", "session-secret", QStringLiteral("138****0000"));
    EXPECT_EQ(value.toString(), QStringLiteral("StoredRefreshCredential(sessionID: (redacted))"));
    // GoogleTest prints values this way when a comparison fails, so test output does not show the
    // stored values either.
    EXPECT_EQ(::testing::PrintToString(value), "StoredRefreshCredential(sessionID: (redacted))");
}

TEST(InMemoryCredentialStoreTest, FollowsTheStoreContract)
{
    test::InMemoryCredentialStore store;
    // Has to run first, since it needs a store that nothing has been put into yet.
    test::CredentialStoreContract::emptyStoreLoadsNothingAndDeletesQuietly(store);
    test::CredentialStoreContract::replaceOverwritesAndRoundTrips(store);
    test::CredentialStoreContract::operationsTakeEffectInCallOrder(store);
}

// A held replacement delays a deletion called after it; the deletion still wins.
TEST(InMemoryCredentialStoreTest, ALaterDeleteWaitsForAHeldReplace)
{
    test::InMemoryCredentialStore store;
    test::Gate gate;
    store.replaceGate = &gate;
    // Both operations are called before either is awaited, so their order is fixed by the calls
    // and not by which one is waited for first.
    auto replacing = store.replace(test::CredentialStoreContract::first());
    auto deleting = store.deleteCredential();
    ASSERT_TRUE(runUntil([&] { return gate.waitingCount() == 1; }));
    // Gives the deletion one more turn in which it could wrongly overtake. Without it, the empty
    // call list might just mean that the deletion had not had a chance to run.
    test::runOneTurn();
    EXPECT_TRUE(store.calls.empty());
    gate.open();
    runUntilFinished(std::move(replacing));
    runUntilFinished(std::move(deleting));
    EXPECT_EQ(store.calls, (std::vector<std::string> { "replace", "delete" }));
    EXPECT_EQ(store.stored, std::nullopt);
}

TEST(InMemoryCredentialStoreTest, BackendFailureSurfacesAndNothingIsDeleted)
{
    test::InMemoryCredentialStore store;
    // Stored before the failures are set, so there is a value that a failed operation could
    // damage.
    runUntilFinished(store.replace(test::CredentialStoreContract::first()));
    const auto failure = KeychainCredentialStore::Error(KeychainCredentialStore::Error::Code::locked);
    store.replaceError = std::make_exception_ptr(failure);
    store.deleteError = std::make_exception_ptr(failure);
    store.loadError = std::make_exception_ptr(failure);

    EXPECT_THROW(runUntilFinished(store.replace(test::CredentialStoreContract::second())),
        KeychainCredentialStore::Error);
    EXPECT_THROW(runUntilFinished(store.deleteCredential()), KeychainCredentialStore::Error);
    EXPECT_THROW(runUntilFinished(store.load()), KeychainCredentialStore::Error);
    // Loading has to work again to look inside. Finding the first credential proves that neither
    // the failed replacement nor the failed deletion changed anything.
    store.loadError = nullptr;
    EXPECT_EQ(runUntilFinished(store.load()), test::CredentialStoreContract::first());
}

} // namespace
} // namespace vantro
