/*
 * Checks a CustomAISecretStoring implementation from two sides: through its own load, replace and
 * remove, and through the backing callbacks, which count and plant raw items behind its back.
 * Small helpers run each operation to its end with a 30-second bound and turn an expected error
 * into a code to compare. Later steps rely on the item left by earlier ones, so the order within a
 * check matters.
 */
#include "support/CustomAISecretStoreContract.h"

#include "CustomAI/CustomAISecretStoreError.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro::test {

namespace {

using Code = CustomAISecretStoreError::Code;

const CustomAISecretReference asrKey { CustomAIServiceCategory::asr, "alibaba-bailian",
    CustomAIFieldID::apiKey };
// Differs from asrKey in the category alone, so a store that left the category out of the account
// would mix up the two secrets.
const CustomAISecretReference chatKey { CustomAIServiceCategory::optimization, "alibaba-bailian",
    CustomAIFieldID::apiKey };

// Reveals the secret as a plain string so that expectations can compare it; none means no item.
std::optional<QString> loaded(CustomAISecretStoring& store, const CustomAISecretReference& reference)
{
    const auto value = runUntilFinished(store.load(reference), std::chrono::seconds(30));
    if (!value)
        return std::nullopt;
    return value->reveal();
}

void put(CustomAISecretStoring& store, const QString& value, const CustomAISecretReference& reference)
{
    runUntilFinished(store.replace(SecretString(value), reference), std::chrono::seconds(30));
}

// None means the call raised nothing; an exception of another type passes through to the test.
template <typename Call> std::optional<Code> failureOf(Call call)
{
    try {
        call();
    } catch (const CustomAISecretStoreError& error) {
        return error.code();
    }
    return std::nullopt;
}

} // namespace

void CustomAISecretStoreContract::absentItemsLoadAsNoneAndRemoveQuietly(
    CustomAISecretStoring& store, const CustomAISecretStoreBacking& backing)
{
    EXPECT_EQ(loaded(store, asrKey), std::nullopt);
    runUntilFinished(store.remove(asrKey), std::chrono::seconds(30));
    EXPECT_EQ(backing.itemCount(asrKey.account()), 0);
}

void CustomAISecretStoreContract::replaceRoundTripsOneItemPerReference(
    CustomAISecretStoring& store, const CustomAISecretStoreBacking& backing)
{
    put(store, QStringLiteral("sk-first"), asrKey);
    put(store, QStringLiteral("sk-second 密钥"), asrKey);
    put(store, QStringLiteral("sk-chat"), chatKey);
    // Two puts under one reference must leave one item: the second replaces the first rather than
    // adding a duplicate.
    EXPECT_EQ(backing.itemCount(asrKey.account()), 1);
    EXPECT_EQ(loaded(store, asrKey), QStringLiteral("sk-second 密钥"));
    EXPECT_EQ(loaded(store, chatKey), QStringLiteral("sk-chat"));

    runUntilFinished(store.remove(asrKey), std::chrono::seconds(30));
    EXPECT_EQ(loaded(store, asrKey), std::nullopt);
    // Removing one reference must not touch the other.
    EXPECT_EQ(loaded(store, chatKey), QStringLiteral("sk-chat"));
    runUntilFinished(store.remove(chatKey), std::chrono::seconds(30));
    EXPECT_EQ(backing.itemCount(chatKey.account()), 0);
}

void CustomAISecretStoreContract::valueTestHoldsBothWays(
    CustomAISecretStoring& store, const CustomAISecretStoreBacking& backing)
{
    put(store, QStringLiteral("kept"), asrKey);
    // The last two cases show that the limit counts UTF-8 bytes, not characters: 16,385 ASCII
    // letters are one byte over 16,384, while 5,462 Chinese characters, far fewer, still make
    // 16,386 bytes.
    const std::vector<QString> refused {
        QString(), QStringLiteral("sk\n"), QStringLiteral(" sk"), QStringLiteral("s\tk"),
        QStringLiteral("s\u200Bk"), QStringLiteral("sk\uFFFD"), QString(16385, QLatin1Char('k')),
        QString(5462, QChar(0x5BC6)) // three bytes each: 16,386 bytes
    };
    for (const QString& value : refused) {
        SCOPED_TRACE(value.left(8).toStdString());
        EXPECT_EQ(failureOf([&] { put(store, value, asrKey); }), Code::invalidValue);
        // A refused value must leave the earlier one readable, so the refusal has to come before
        // anything is overwritten.
        EXPECT_EQ(loaded(store, asrKey), QStringLiteral("kept"));
    }
    // Exactly at the bound: 16,384 one-byte letters are accepted and load back whole.
    const QString largest(16384, QLatin1Char('k'));
    put(store, largest, asrKey);
    EXPECT_EQ(loaded(store, asrKey), largest);

    // Items some other program wrote: anything but a valid value fails to load, and stays.
    // Bytes that are not UTF-8 come back from a Secret Service that keeps text (KeePassXC) as
    // U+FFFD, which is refused as well.
    const std::vector<QByteArray> unreadable {
        QByteArray(),
        QByteArray("\xff\xfe", 2),
        QByteArray("sk\xef\xbf\xbd"),
        QByteArray("sk\n"),
        QByteArray(" sk"),
        QByteArray("s\x01k"),
        QByteArray(16385, 'k'),
    };
    for (const QByteArray& bytes : unreadable) {
        SCOPED_TRACE(bytes.left(8).toHex().toStdString());
        backing.rawItem(asrKey.account(), bytes);
        EXPECT_EQ(failureOf([&] { loaded(store, asrKey); }), Code::unreadableItem);
        // The count shows two things: planting overwrote the item already there, and the failed
        // load did not delete it.
        EXPECT_EQ(backing.itemCount(asrKey.account()), 1);
    }
    // The item is still the oversized one planted last, so remove() must work without a readable
    // value.
    runUntilFinished(store.remove(asrKey), std::chrono::seconds(30));
    EXPECT_EQ(backing.itemCount(asrKey.account()), 0);
}

} // namespace vantro::test
