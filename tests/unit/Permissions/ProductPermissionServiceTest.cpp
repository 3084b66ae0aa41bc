/*
 * Checks that ProductPermissionService turns system readings and the stored voice test mark into a
 * ProductPermissionSnapshot, and that its requests and settings calls reach the system. Fixture
 * joins the service to in-memory defaults, a fake system that counts calls and records their
 * arguments, and a callback that supplies the shortcut. Each test sets what the fake will answer,
 * runs the service's asynchronous result to its end with runUntilFinished, then compares the
 * snapshot and the fake's records. Test and service share the same store and fake, so a change
 * made between two calls shows in the next snapshot.
 */
#include "Permissions/ProductPermissionService.h"
#include "Permissions/UserDefaultsVoiceTestCompletionStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Platform/Permissions/FakeSystemPermissions.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;
constexpr auto ready = ProductSetupState::ready;
constexpr auto missing = ProductSetupState::needsSetup;

// A domain that refuses to keep one key's writes (as a full disk or a read-only file would).
class RefusingUserDefaults final : public InMemoryUserDefaults {
public:
    // The refused write is dropped without an error, so a caller can notice it only by reading the
    // key back.
    void setObject(const QString& key, const UserDefaultsValue& value) override
    {
        if (key != refusedKey)
            InMemoryUserDefaults::setObject(key, value);
    }
    // Compared at each write, so a test can seed an earlier value first and set this afterwards to
    // refuse the key from then on.
    QString refusedKey;
};

struct Fixture {
    // Members are built in the order they are declared: the store needs the defaults, and the
    // service needs the store and the system, so this order must stay.
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<UserDefaultsVoiceTestCompletionStore> store
        = std::make_shared<UserDefaultsVoiceTestCompletionStore>(*defaults);
    std::shared_ptr<FakeSystemPermissions> system = std::make_shared<FakeSystemPermissions>();
    ProductShortcut shortcut = ProductShortcut::defaultFn();
    // The lambda holds this fixture's address and reads `shortcut` when it is called, so a test
    // may change the shortcut later. A copied fixture's service would still read the original's
    // shortcut.
    ProductPermissionService service { store, system, [this] { return shortcut; } };
};

TEST(ProductPermissionServiceTest, SnapshotReadsEachFactOnceFromTheReaders)
{
    struct Case {
        const char* name;
        bool microphone;
        AccessibilityReading accessibility;
        bool shortcut;
        bool voiceTestStored;
        // Filled by position: microphone, accessibility, hotkey, voice test, then a flag that is
        // false only in the row where both halves of the accessibility reading are false.
        ProductPermissionSnapshot expected;
    };
    // In the "shortcut cannot be registered" row two facts are missing for separate reasons: the
    // shortcut reading is false and no voice test is stored.
    const Case cases[] = {
        { "all granted", true, { true, true }, true, true, { ready, ready, ready, ready, true } },
        { "microphone missing", false, { true, true }, true, true, { missing, ready, ready, ready, true } },
        { "accessibility missing, shortcut fine", true, { false, true }, true, true,
            { ready, missing, ready, ready, true } },
        { "shortcut cannot be registered", true, { true, true }, false, false,
            { ready, ready, missing, missing, true } },
        { "no X11 session", true, { false, false }, false, true, { ready, missing, missing, ready, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.system->microphone = c.microphone;
        f.system->accessibilityReading = c.accessibility;
        f.system->shortcut = c.shortcut;
        // Otherwise the key stays absent instead of being stored as false, so that row checks what
        // an absent mark gives.
        if (c.voiceTestStored)
            f.defaults->setBoolean(UserDefaultsVoiceTestCompletionStore::defaultKey, true);
        EXPECT_EQ(runUntilFinished(f.service.snapshot()), c.expected);
        // The fixture is new for each row, so exactly one read means this single snapshot asked
        // once.
        EXPECT_EQ(f.system->microphoneReads, 1);
        EXPECT_EQ(f.system->accessibilityReads, 1);
        EXPECT_EQ(f.system->shortcutReads, 1);
        // Taking a snapshot must only read; a request here could put a prompt in front of the
        // user.
        EXPECT_EQ(f.system->microphoneRequests + f.system->accessibilityRequests, 0);
    }
}

TEST(ProductPermissionServiceTest, TheCurrentShortcutIsTheOneAsked)
{
    Fixture f;
    runUntilFinished(f.service.snapshot());
    // Changed after the service was built: the second snapshot sees it only if the service calls
    // the shortcut source anew each time.
    f.shortcut = *ProductShortcut::make(
        ProductShortcut::Key::standard(40, QStringLiteral("K")), { ProductShortcut::Modifier::control });
    runUntilFinished(f.service.snapshot());
    // Must stop the test on failure, because the next lines index both entries.
    ASSERT_EQ(f.system->shortcutsAsked.size(), 2u);
    EXPECT_EQ(f.system->shortcutsAsked[0], ProductShortcut::defaultFn());
    EXPECT_EQ(f.system->shortcutsAsked[1], f.shortcut);

    // Without a shortcut source the default Fn key counts.
    auto system = std::make_shared<FakeSystemPermissions>();
    ProductPermissionService plain(f.store, system);
    runUntilFinished(plain.snapshot());
    EXPECT_EQ(system->shortcutsAsked, std::vector { ProductShortcut::defaultFn() });
}

TEST(ProductPermissionServiceTest, RequestsAskFirstAndReadAfterwards)
{
    Fixture f;
    // The hooks play a user who agrees while the request runs. The reading turns true only then,
    // so a snapshot read before asking would still show the permission as missing.
    f.system->onRequestMicrophone = [&] { f.system->microphone = true; };
    f.system->onRequestAccessibility = [&] { f.system->accessibilityReading.trusted = true; };
    f.system->shortcut = true;

    const ProductPermissionSnapshot afterMicrophone = runUntilFinished(f.service.requestMicrophone());
    EXPECT_EQ(f.system->microphoneRequests, 1);
    EXPECT_EQ(afterMicrophone.microphone, ready);
    // Only the microphone hook has run so far; granting one permission must not change the other.
    EXPECT_EQ(afterMicrophone.accessibility, missing);

    const ProductPermissionSnapshot afterAccessibility = runUntilFinished(f.service.requestAccessibility());
    EXPECT_EQ(f.system->accessibilityRequests, 1);
    EXPECT_EQ(afterAccessibility.accessibility, ready);
    EXPECT_EQ(afterAccessibility.hotkey, ready);

    // A request the user declines leaves the permission missing.
    Fixture declined;
    // No hook is set here, so the request is counted but the reading stays as it was.
    EXPECT_EQ(runUntilFinished(declined.service.requestMicrophone()).microphone, missing);
    EXPECT_EQ(declined.system->microphoneRequests, 1);
}

TEST(ProductPermissionServiceTest, OpenSystemSettingsNamesThePermission)
{
    Fixture f;
    EXPECT_TRUE(runUntilFinished(f.service.openSystemSettings(ProductPermissionKind::accessibility)));
    EXPECT_TRUE(runUntilFinished(f.service.openSystemSettings(ProductPermissionKind::microphone)));
    // Compares the whole list, so it fixes the order of the calls and that each opened one panel.
    EXPECT_EQ(f.system->settingsOpened,
        (std::vector { ProductPermissionKind::accessibility, ProductPermissionKind::microphone }));

    // A desktop without a settings panel: the caller learns that nothing opened.
    f.system->settingsPanelExists = false;
    EXPECT_FALSE(runUntilFinished(f.service.openSystemSettings(ProductPermissionKind::accessibility)));
}

TEST(ProductPermissionServiceTest, VoiceTestMarkIsStoredOrRolledBack)
{
    Fixture f;
    EXPECT_EQ(runUntilFinished(f.service.snapshot()).voiceTest, missing);
    EXPECT_EQ(runUntilFinished(f.service.completeVoiceTest()).voiceTest, ready);
    // The key is spelled out instead of taken from defaultKey, so changing the constant, which
    // would lose marks already stored, fails here.
    EXPECT_EQ(f.defaults->boolean(QStringLiteral("com.halvorane.product.voice-test-completed")), true);

    // A domain that does not keep the write: the mark reports false, the earlier value of
    // another type comes back, and the snapshot still shows the test as missing.
    RefusingUserDefaults refusing;
    refusing.setString(UserDefaultsVoiceTestCompletionStore::defaultKey, QStringLiteral("earlier"));
    refusing.refusedKey = UserDefaultsVoiceTestCompletionStore::defaultKey;
    auto store = std::make_shared<UserDefaultsVoiceTestCompletionStore>(refusing);
    EXPECT_FALSE(store->markCompleted());
    EXPECT_EQ(refusing.string(UserDefaultsVoiceTestCompletionStore::defaultKey), QStringLiteral("earlier"));
    EXPECT_FALSE(store->isCompleted());
    // Uses the same store over the refusing domain, so this second attempt fails too, and the
    // caller learns it from the snapshot.
    ProductPermissionService service(store, std::make_shared<FakeSystemPermissions>());
    EXPECT_EQ(runUntilFinished(service.completeVoiceTest()).voiceTest, missing);

    // With nothing stored before, nothing is left behind.
    RefusingUserDefaults empty;
    empty.refusedKey = UserDefaultsVoiceTestCompletionStore::defaultKey;
    UserDefaultsVoiceTestCompletionStore emptyStore(empty);
    EXPECT_FALSE(emptyStore.markCompleted());
    // Checks for a value of any type, where isCompleted could not tell an absent key from a
    // leftover of another type.
    EXPECT_FALSE(empty.object(UserDefaultsVoiceTestCompletionStore::defaultKey));
}

} // namespace
} // namespace vantro
