/*
 * Checks how five preference stores write, read and recover their values in a JSON defaults file.
 * The stores go through a wrapper that can falsify one read, and the wrapper forwards to a domain
 * opened on a file in a temporary directory. Tests plant raw values straight into that domain,
 * past the wrapper, and usually check results through a second domain freshly opened on the same
 * path, so that they see what reached the file. Values of the wrong type are planted throughout,
 * since each store has to read them as unset and still be able to replace them.
 */
#include "Dictation/UserDefaultsDictationModeStore.h"
#include "Input/UserDefaultsShortcutStore.h"
#include "Permissions/UserDefaultsVoiceTestCompletionStore.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"
#include "Product/UserDefaultsCloudDisclosureAcceptanceStore.h"
#include "Product/UserDefaultsOnboardingCompletionStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using Key = ProductShortcut::Key;
using Modifier = ProductShortcut::Modifier;

// Passes everything to a real domain, except that the first read after an armed write
// answers a different value of the same type: a write that does not stick.
class CorruptingReadBackUserDefaults : public UserDefaultsStoring {
public:
    // Keeps only a reference, so the inner domain must outlive this object.
    explicit CorruptingReadBackUserDefaults(UserDefaultsStoring& inner)
        : m_inner(inner)
    {
    }

    // Arming alone changes no read. The next setObject turns it into a pending corruption, and the
    // next read that finds a value uses that up.
    void corruptNextReadBack() { m_armed = true; }

    // The pending flag is mutable because this const read has to clear it.
    std::optional<UserDefaultsValue> object(const QString& key) const override
    {
        std::optional<UserDefaultsValue> value = m_inner.object(key);
        // A read of an absent key leaves the corruption pending for a later read that does find a
        // value.
        if (!m_corruptPending || !value)
            return value;
        // Cleared before the altered value is returned, so whatever a store reads afterwards is
        // the real content.
        m_corruptPending = false;
        return std::visit(
            [](auto stored) -> UserDefaultsValue {
                using T = decltype(stored);
                // The type is kept so that a store has to notice the changed content. "verbatim"
                // comes back as "verb", true as false, 7 as 8, and a list comes back empty. Empty
                // text, bytes or lists would come back unchanged, so the corruption shows only on
                // non-empty ones.
                if constexpr (std::is_same_v<T, QByteArray> || std::is_same_v<T, QString>)
                    return T(stored.left(stored.size() / 2));
                else if constexpr (std::is_same_v<T, QStringList>)
                    return QStringList {};
                else if constexpr (std::is_same_v<T, bool>)
                    return !stored;
                else
                    return stored + 1;
            },
            *value);
    }
    bool isEmpty() const override { return m_inner.isEmpty(); }
    void setObject(const QString& key, const UserDefaultsValue& value) override
    {
        // The real value does reach the inner domain; only the answer to the following read is
        // wrong. A store that reports failure therefore has something to undo.
        m_inner.setObject(key, value);
        // Moves the armed state into the pending one and disarms in the same step. A second write,
        // such as one that restores the old value, thus resets the pending flag to false and reads
        // back correctly.
        m_corruptPending = std::exchange(m_armed, false);
    }
    void removeObject(const QString& key) override { m_inner.removeObject(key); }
    void removeAll() override { m_inner.removeAll(); }

private:
    UserDefaultsStoring& m_inner;
    bool m_armed = false;
    mutable bool m_corruptPending = false;
};

class PreferenceStoresTest : public ::testing::Test {
protected:
    // Opens a new domain on the same path, replacing the one from the previous call. A reference
    // or store obtained from an earlier call must not be relied on after calling this again.
    QSettingsUserDefaults& reopened()
    {
        m_reopened.emplace(m_path);
        return *m_reopened;
    }

    // The order of these members matters: each initializer uses ones declared above it, and
    // destruction runs in reverse, so the stores go before the domains they refer to and the
    // directory is removed after them.
    QTemporaryDir m_directory;
    QString m_path = m_directory.filePath(QStringLiteral("com.halvorane.macos.json"));
    QSettingsUserDefaults defaults { m_path };
    CorruptingReadBackUserDefaults corrupting { defaults };
    UserDefaultsShortcutStore shortcuts { corrupting };
    UserDefaultsDictationModeStore modes { corrupting };
    UserDefaultsOnboardingCompletionStore onboarding { corrupting };
    UserDefaultsVoiceTestCompletionStore voiceTest { corrupting };
    UserDefaultsCloudDisclosureAcceptanceStore cloudDisclosure { corrupting };

private:
    std::optional<QSettingsUserDefaults> m_reopened;
};

// The result of make is dereferenced unchecked, which relies on Option with a standard key being
// an accepted combination.
ProductShortcut optionSpace()
{
    return *ProductShortcut::make(Key::standard(49, QStringLiteral("Space")), { Modifier::option });
}

// Only the backend and the account identifier vary; the other fields are the same for each account
// built here.
AccountSummary account(const QString& backend, const QString& accountID)
{
    return AccountSummary { QStringLiteral("138****0000"), true, AccountIdentity { backend, accountID } };
}

const QString backendA = QStringLiteral("https://api.vantro.example");
const QString backendB = QStringLiteral("https://other.example");
const QString accountOne = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
const QString accountTwo = QStringLiteral("ZYXWVTSRQPNMKJHGFEDCBA9876543210");

// Nothing has been written to the new directory, so each answer is the store's fallback for an
// absent key.
TEST_F(PreferenceStoresTest, FreshInstallationLoadsDefaults)
{
    EXPECT_EQ(shortcuts.loadShortcut(), ProductShortcut::defaultFn());
    EXPECT_EQ(modes.loadMode(), DictationMode::smart);
    EXPECT_FALSE(onboarding.isCompleted(account(backendA, accountOne)));
    EXPECT_FALSE(voiceTest.isCompleted());
}

TEST_F(PreferenceStoresTest, ShortcutIsStoredAsItsJsonDataAndLoadsEqual)
{
    ASSERT_TRUE(shortcuts.saveShortcut(optionSpace()));

    QSettingsUserDefaults& later = reopened();
    // Compared byte for byte, so the order of the JSON keys and the lack of spaces are part of
    // what is fixed here, not just the meaning.
    EXPECT_EQ(later.data(UserDefaultsShortcutStore::defaultKey),
        QByteArray(R"({"key":{"standard":{"displayName":"Space","keyCode":49}},"modifiers":["option"]})"));
    EXPECT_EQ(UserDefaultsShortcutStore(later).loadShortcut(), optionSpace());
}

TEST_F(PreferenceStoresTest, UnreadableShortcutLoadsAsFnAndStaysStored)
{
    // Covers bytes that are not JSON, a function key combined with a modifier, and values stored
    // as a string or a list where bytes are expected.
    const UserDefaultsValue unreadable[] = {
        UserDefaultsValue(QByteArray("not json")),
        UserDefaultsValue(QByteArray(R"({"key":{"function":{}},"modifiers":["control"]})")),
        UserDefaultsValue(QStringLiteral(R"({"key":{"function":{}},"modifiers":[]})")),
        UserDefaultsValue(QStringList { QStringLiteral("shortcut") }),
    };
    for (const UserDefaultsValue& value : unreadable) {
        defaults.setObject(UserDefaultsShortcutStore::defaultKey, value);
        EXPECT_EQ(shortcuts.loadShortcut(), ProductShortcut::defaultFn());
        // Loading must not clean up: the rejected value has to be in the file unchanged after the
        // fallback was returned.
        EXPECT_TRUE(reopened().object(UserDefaultsShortcutStore::defaultKey) == value);
    }
    // The last planted value, a list, is still stored at this point, so this save also shows that
    // an unreadable value does not block a new one.
    ASSERT_TRUE(shortcuts.saveShortcut(optionSpace()));
    EXPECT_EQ(shortcuts.loadShortcut(), optionSpace());
}

TEST_F(PreferenceStoresTest, ModeIsTheExactStoredString)
{
    // Smart is the fallback for whatever does not match, so a capital letter, a trailing space, or
    // the right word held as bytes or in a list all lose the verbatim choice.
    const std::pair<UserDefaultsValue, DictationMode> cases[] = {
        { UserDefaultsValue(QStringLiteral("verbatim")), DictationMode::verbatim },
        { UserDefaultsValue(QStringLiteral("smart")), DictationMode::smart },
        { UserDefaultsValue(QStringLiteral("Verbatim")), DictationMode::smart },
        { UserDefaultsValue(QStringLiteral("verbatim ")), DictationMode::smart },
        { UserDefaultsValue(QStringList { QStringLiteral("verbatim") }), DictationMode::smart },
        { UserDefaultsValue(QByteArray("verbatim")), DictationMode::smart },
    };
    for (const auto& [value, mode] : cases) {
        defaults.setObject(UserDefaultsDictationModeStore::defaultKey, value);
        EXPECT_EQ(modes.loadMode(), mode);
    }

    ASSERT_TRUE(modes.saveMode(DictationMode::verbatim));
    EXPECT_EQ(reopened().string(UserDefaultsDictationModeStore::defaultKey), QStringLiteral("verbatim"));
    // Verbatim is in the file from the save before, so reading smart afterwards shows the value
    // was overwritten and is not merely the fallback for a missing key.
    ASSERT_TRUE(modes.saveMode(DictationMode::smart));
    EXPECT_EQ(UserDefaultsDictationModeStore(reopened()).loadMode(), DictationMode::smart);
}

TEST_F(PreferenceStoresTest, AccountKeyIsTheHashOfNamespaceAndIdentifier)
{
    // The same account identifier under two backends gives two different keys, so completion on
    // one backend does not count on the other. The literals pin the exact result, because a
    // changed hash would no longer match keys already stored.
    EXPECT_EQ(UserDefaultsOnboardingCompletionStore::accountKey(account(backendA, accountOne)),
        QStringLiteral("511e900611a7a9f1fbeb8b43b85c120f321e032fb233c5518160d0410c48458a"));
    EXPECT_EQ(UserDefaultsOnboardingCompletionStore::accountKey(account(backendB, accountOne)),
        QStringLiteral("bc5917de9c900dd66ca94a841f76f334baec0c21d2706bceb622ebc405bbaf89"));
    EXPECT_EQ(UserDefaultsOnboardingCompletionStore::accountKey(AccountSummary {}), std::nullopt);
}

TEST_F(PreferenceStoresTest, CompletionListStaysSortedAndUniqueAndHoldsNoIdentifier)
{
    const AccountSummary first = account(backendA, accountOne); // key 511e…
    const AccountSummary second = account(backendB, accountOne); // key bc59…
    const AccountSummary third = account(backendA, accountTwo);

    // The key that sorts last is marked first. The list goes from [bc59…] to [511e…, bc59…], and
    // marking the second account again succeeds without adding a duplicate.
    ASSERT_TRUE(onboarding.markCompleted(second));
    // A one-element list round-trips through the file as a list.
    EXPECT_EQ(reopened().stringArray(UserDefaultsOnboardingCompletionStore::defaultKey),
        QStringList { *UserDefaultsOnboardingCompletionStore::accountKey(second) });
    ASSERT_TRUE(onboarding.markCompleted(first));
    ASSERT_TRUE(onboarding.markCompleted(second));

    const QStringList stored = *reopened().stringArray(UserDefaultsOnboardingCompletionStore::defaultKey);
    EXPECT_EQ(stored,
        (QStringList { *UserDefaultsOnboardingCompletionStore::accountKey(first),
            *UserDefaultsOnboardingCompletionStore::accountKey(second) }));
    // Searches the joined list, so the raw account identifier would be found in whichever element
    // held it.
    EXPECT_FALSE(stored.join(QString()).contains(accountOne));

    UserDefaultsOnboardingCompletionStore later(reopened());
    EXPECT_TRUE(later.isCompleted(first));
    EXPECT_TRUE(later.isCompleted(second));
    // Shares its backend with the first account, so a match on the backend alone would wrongly
    // report it as completed.
    EXPECT_FALSE(later.isCompleted(third));
}

TEST_F(PreferenceStoresTest, AccountWithoutIdentityIsNeverRecorded)
{
    // Without an identity there is nothing to derive a key from, so marking reports failure and
    // leaves the list absent instead of creating an empty one.
    const AccountSummary anonymous { QStringLiteral("138****0000"), true, std::nullopt };
    EXPECT_FALSE(onboarding.markCompleted(anonymous));
    EXPECT_FALSE(onboarding.isCompleted(anonymous));
    EXPECT_FALSE(reopened().object(UserDefaultsOnboardingCompletionStore::defaultKey).has_value());
}

TEST_F(PreferenceStoresTest, CompletionValueOfAnotherTypeReadsEmptyAndIsReplaced)
{
    // The string is the very key being looked up, yet it must not count, because only a list is
    // accepted here.
    defaults.setString(UserDefaultsOnboardingCompletionStore::defaultKey,
        *UserDefaultsOnboardingCompletionStore::accountKey(account(backendA, accountOne)));
    EXPECT_FALSE(onboarding.isCompleted(account(backendA, accountOne)));

    // The new list holds just the account marked now; the key that was stored as a plain string is
    // not carried over.
    ASSERT_TRUE(onboarding.markCompleted(account(backendB, accountOne)));
    EXPECT_EQ(reopened().stringArray(UserDefaultsOnboardingCompletionStore::defaultKey),
        QStringList { *UserDefaultsOnboardingCompletionStore::accountKey(account(backendB, accountOne)) });
}

// The two marks are the Boolean true under their keys, in the file as earlier releases
// wrote it; a value of another type reads as not set and is replaced by the mark.
TEST_F(PreferenceStoresTest, MarksAreTheBooleanTrueUnderTheirKeys)
{
    {
        // Written by hand to fix the file format itself: each value sits in an object whose member
        // name gives its type. The inner scope closes the file, and so flushes it, before it is
        // opened for reading.
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"com.halvorane.product.voice-test-completed": {"bool": true}})");
    }
    EXPECT_TRUE(UserDefaultsVoiceTestCompletionStore(reopened()).isCompleted());

    // Neither a stored false nor values that merely resemble true, such as the text "true" or the
    // integer 1, count as the mark.
    const UserDefaultsValue notAMark[] = {
        UserDefaultsValue(false),
        UserDefaultsValue(QStringLiteral("true")),
        UserDefaultsValue(qint64 { 1 }),
        UserDefaultsValue(QStringList { QStringLiteral("true") }),
    };
    for (const UserDefaultsValue& value : notAMark) {
        SCOPED_TRACE(value.index());
        defaults.setObject(UserDefaultsVoiceTestCompletionStore::defaultKey, value);
        EXPECT_FALSE(voiceTest.isCompleted());
    }

    // The list from the last round is still under the voice test key, so this mark has to replace
    // a value of another type.
    ASSERT_TRUE(voiceTest.markCompleted());
    ASSERT_TRUE(cloudDisclosure.markAccepted());
    QSettingsUserDefaults& later = reopened();
    EXPECT_EQ(later.boolean(UserDefaultsVoiceTestCompletionStore::defaultKey), true);
    EXPECT_EQ(later.boolean(UserDefaultsCloudDisclosureAcceptanceStore::defaultKey), true);
    EXPECT_TRUE(UserDefaultsVoiceTestCompletionStore(later).isCompleted());
}

// A write that does not read back is reported and undone: the key holds exactly what it
// held before, of whatever type, or stays absent.
TEST_F(PreferenceStoresTest, SaveThatDoesNotReadBackRestoresThePreviousState)
{
    struct Store {
        const char* name;
        QString key;
        std::function<bool()> save;
    };
    // Pairs each store's key with a save that writes a non-empty value, so the falsified read
    // differs from what was written and the store can notice it.
    const Store stores[] = {
        { "shortcut", UserDefaultsShortcutStore::defaultKey,
            [&] { return shortcuts.saveShortcut(optionSpace()); } },
        { "mode", UserDefaultsDictationModeStore::defaultKey,
            [&] { return modes.saveMode(DictationMode::verbatim); } },
        { "onboarding", UserDefaultsOnboardingCompletionStore::defaultKey,
            [&] { return onboarding.markCompleted(account(backendA, accountTwo)); } },
        { "voice test", UserDefaultsVoiceTestCompletionStore::defaultKey,
            [&] { return voiceTest.markCompleted(); } },
        { "cloud disclosure", UserDefaultsCloudDisclosureAcceptanceStore::defaultKey,
            [&] { return cloudDisclosure.markAccepted(); } },
    };
    // Each state is tried under each of the five keys, 25 combinations in all. Most hold a type
    // the store itself does not write, so undoing has to put back the raw value and not a decoded
    // one.
    const std::optional<UserDefaultsValue> previousStates[] = {
        std::nullopt,
        UserDefaultsValue(QByteArray(R"({"key":{"rightOption":{}},"modifiers":[]})")),
        UserDefaultsValue(QStringLiteral("smart")),
        UserDefaultsValue(QStringList { QStringLiteral("0000") }),
        UserDefaultsValue(qint64 { 7 }),
    };
    for (const Store& store : stores) {
        for (const std::optional<UserDefaultsValue>& previous : previousStates) {
            SCOPED_TRACE(store.name);
            // The absent state has no variant index, so 99 marks it in the trace.
            SCOPED_TRACE(previous ? previous->index() : 99);
            if (previous)
                defaults.setObject(store.key, *previous);
            else
                defaults.removeObject(store.key);

            // Armed just before the save, so it affects the first read that follows the store's
            // write. With "smart" stored, saving the mode writes "verbatim", reads back "verb",
            // reports failure and must leave "smart" in the file.
            corrupting.corruptNextReadBack();
            EXPECT_FALSE(store.save());

            const std::optional<UserDefaultsValue> after = reopened().object(store.key);
            EXPECT_EQ(after.has_value(), previous.has_value());
            // When the key was absent before, there is no value to compare and the presence check
            // above is the whole test.
            if (after && previous) {
                EXPECT_TRUE(*after == *previous);
            }
        }
        // Without interference the same save succeeds.
        EXPECT_TRUE(store.save());
    }
}

} // namespace
} // namespace vantro
