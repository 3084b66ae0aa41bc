// Registers ordinary shortcuts on a real X server through the application's own
// connection and presses them with XTest from a second client, as another program or a
// person at the keyboard would.
#include "Input/FunctionKeyMonitor.h"
#include "Input/HotkeyMonitor.h"
#include "Platform/Keyboard/X11ProductStandardShortcutRegistrar.h"
#include "Platform/Keyboard/X11ShortcutRelease.h"
#include "support/EventLoop.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a member "explicit"; the usual way to include it from C++.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Key = ProductShortcut::Key;
using Modifier = ProductShortcut::Modifier;

constexpr quint16 spaceKeyCode = 0x31;

ProductShortcut controlOptionSpace()
{
    return *ProductShortcut::make(
        Key::standard(spaceKeyCode, QStringLiteral("Space")), { Modifier::control, Modifier::option });
}

// The Fn route is not exercised here.
class InactiveEventTap final : public HotkeyEventTapping {
public:
    bool start(DecisionHandler) override { return false; }
    void stop() override { }
};

// Counts the raw key presses of one keycode that reach the application, before any
// other filter sees them.
class KeyPressCounter final : public QAbstractNativeEventFilter {
public:
    explicit KeyPressCounter(xcb_keycode_t keycode)
        : m_keycode(keycode)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~KeyPressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_key_press_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS && event->detail == m_keycode)
            ++presses;
        return false;
    }

    int presses = 0;

private:
    xcb_keycode_t m_keycode;
};

// A second X client: presses keys through XTest and grabs keys of its own.
class OtherClient {
public:
    OtherClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool isConnected() const { return !xcb_connection_has_error(m_connection) && m_symbols; }
    xcb_window_t root() const { return m_root; }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(m_symbols, keysym), &std::free);
        return codes ? codes.get()[0] : 0;
    }

    void press(xcb_keycode_t keycode) { fake(XCB_KEY_PRESS, keycode); }
    void release(xcb_keycode_t keycode) { fake(XCB_KEY_RELEASE, keycode); }
    void tap(xcb_keycode_t keycode)
    {
        press(keycode);
        release(keycode);
    }

    // Whether this client could grab the combination with the given modifiers.
    bool grab(xcb_keycode_t keycode, quint16 modifiers)
    {
        const auto cookie = xcb_grab_key_checked(
            m_connection, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return !error;
    }
    void ungrab(xcb_keycode_t keycode, quint16 modifiers)
    {
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        sync();
    }

    // Auto-repeat after 100 ms, every 20 ms.
    void enableFastAutoRepeat()
    {
        std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> xkb(
            xcb_xkb_use_extension_reply(m_connection, xcb_xkb_use_extension(m_connection, 1, 0), nullptr),
            &std::free);
        ASSERT_TRUE(xkb && xkb->supported);
        const uint8_t perKeyRepeat[32] = {};
        const uint32_t repeatKeys = XCB_XKB_BOOL_CTRL_REPEAT_KEYS;
        const uint32_t controlsEnabled = XCB_XKB_CONTROL_CONTROLS_ENABLED;
        xcb_xkb_set_controls(m_connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            repeatKeys, repeatKeys, repeatKeys | controlsEnabled, 100, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            perKeyRepeat);
        const uint32_t on = XCB_AUTO_REPEAT_MODE_ON;
        xcb_change_keyboard_control(m_connection, XCB_KB_AUTO_REPEAT_MODE, &on);
        sync();
    }

    // A round trip: everything sent so far has been processed by the server.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    void fake(uint8_t type, xcb_keycode_t keycode)
    {
        xcb_test_fake_input(m_connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

class X11ShortcutRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs the xcb platform, got " << QGuiApplication::platformName().toStdString();
        ASSERT_TRUE(other.isConnected());
        control = other.keycode(XKB_KEY_Control_L);
        alt = other.keycode(XKB_KEY_Alt_L);
        space = other.keycode(XKB_KEY_space);
        ASSERT_TRUE(control && alt && space);
    }

    void pressShortcut(std::chrono::milliseconds hold = 0ms)
    {
        // An auto-repeated press comes with a release of the same server time; a person
        // never presses again within the millisecond of the last release.
        test::runFor(2ms);
        other.press(control);
        other.press(alt);
        other.press(space);
        if (hold > 0ms)
            test::runFor(hold);
        other.release(space);
        other.release(alt);
        other.release(control);
    }

    static constexpr quint16 controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

    OtherClient other;
    xcb_keycode_t control = 0;
    xcb_keycode_t alt = 0;
    xcb_keycode_t space = 0;
    int activations = 0;
};

TEST_F(X11ShortcutRegistrationTest, APressCallsTheHandlerOnceEvenWhenTheKeyRepeats)
{
    FunctionKeyMonitor monitor(std::make_shared<HotkeyMonitor>(std::make_shared<InactiveEventTap>()));
    ASSERT_EQ(monitor.start(controlOptionSpace(), [&] { ++activations; }),
        ShortcutRegistrationResult::registered());
    other.enableFastAutoRepeat();
    KeyPressCounter presses(space);

    pressShortcut(400ms);
    ASSERT_TRUE(test::runUntil([&] { return activations >= 1; }));
    test::runFor(50ms);
    EXPECT_GT(presses.presses, 1) << "the server did not repeat the held key; the case shows nothing";
    EXPECT_EQ(activations, 1);

    pressShortcut();
    ASSERT_TRUE(test::runUntil([&] { return activations >= 2; }));
    test::runFor(50ms);
    EXPECT_EQ(activations, 2);

    // Space alone, or with other modifiers, is not the shortcut.
    other.tap(space);
    other.press(control);
    other.tap(space);
    other.release(control);
    test::runFor(100ms);
    EXPECT_EQ(activations, 2);

    monitor.stop();
    pressShortcut();
    test::runFor(100ms);
    EXPECT_EQ(activations, 2);
}

// What the paste waits on: the grabbed keys, as the server sees them. They read as up only once
// the key and its modifiers are all up, never while the key repeats; a wait under way ends as
// the last one comes up. A stop while the key is down leaves its grab active until the key is
// up, so the key stays watched; a stop with the keys up watches nothing.
TEST_F(X11ShortcutRegistrationTest, TheShortcutsKeysReadAsUpOnlyOnceAllAreUp)
{
    const auto release = std::make_shared<X11ShortcutRelease>();
    X11ProductStandardShortcutRegistrar registrar(release);
    ASSERT_EQ(registrar.start(controlOptionSpace(), [&] { ++activations; }),
        ShortcutRegistrationResult::registered());
    EXPECT_TRUE(release->watchedKeycodes().contains(space));
    EXPECT_EQ(release->watchedModifiers(), controlAlt);
    EXPECT_TRUE(test::runUntilFinished(release->released(0ms)));

    other.enableFastAutoRepeat();
    KeyPressCounter presses(space);
    other.press(control);
    other.press(alt);
    other.press(space);
    ASSERT_TRUE(test::runUntil([&] { return activations == 1; }));
    EXPECT_FALSE(test::runUntilFinished(release->released(300ms)));
    EXPECT_GT(presses.presses, 1) << "the server did not repeat the held key; the case shows nothing";
    other.release(space);
    EXPECT_FALSE(test::runUntilFinished(release->released(100ms))) << "up with the modifiers still down";

    QCoro::Task<bool> waiting = release->released(5s);
    QTimer::singleShot(150, [&] {
        other.release(alt);
        other.release(control);
    });
    QElapsedTimer sinceWait;
    sinceWait.start();
    EXPECT_TRUE(test::runUntilFinished(std::move(waiting)));
    EXPECT_GE(sinceWait.elapsed(), 150);
    EXPECT_LT(sinceWait.elapsed(), 2000);

    other.press(control);
    other.press(alt);
    other.press(space);
    ASSERT_TRUE(test::runUntil([&] { return activations == 2; }));
    registrar.stop();
    EXPECT_TRUE(release->watchedKeycodes().contains(space));
    EXPECT_FALSE(test::runUntilFinished(release->released(100ms)));
    other.release(space);
    other.release(alt);
    other.release(control);
    EXPECT_TRUE(test::runUntilFinished(release->released(1s)));

    ASSERT_EQ(registrar.start(controlOptionSpace(), [] {}), ShortcutRegistrationResult::registered());
    registrar.stop();
    EXPECT_TRUE(release->watchedKeycodes().isEmpty());
    EXPECT_EQ(release->watchedModifiers(), 0);
}

TEST_F(X11ShortcutRegistrationTest, TheLockKeysDoNotMatter)
{
    X11ProductStandardShortcutRegistrar registrar;
    ASSERT_EQ(registrar.start(controlOptionSpace(), [&] { ++activations; }),
        ShortcutRegistrationResult::registered());
    const xcb_keycode_t capsLock = other.keycode(XKB_KEY_Caps_Lock);
    const xcb_keycode_t numLock = other.keycode(XKB_KEY_Num_Lock);
    ASSERT_TRUE(capsLock && numLock);

    struct Case {
        const char* name;
        std::vector<xcb_keycode_t> toggles;
    };
    const Case cases[] = {
        { "Caps Lock on", { capsLock } },
        { "Caps Lock and Num Lock on", { numLock } },
        { "Num Lock on", { capsLock } },
    };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto key : c.toggles)
            other.tap(key);
        pressShortcut();
        ++expected;
        EXPECT_TRUE(test::runUntil([&] { return activations >= expected; }));
    }
    other.tap(numLock);
}

TEST_F(X11ShortcutRegistrationTest, ACombinationAnotherClientHoldsIsAConflictAndNothingStaysGrabbed)
{
    // The other client holds only the Caps Lock variant, so some of our grabs succeed
    // before one is refused.
    ASSERT_TRUE(other.grab(space, controlAlt | XCB_MOD_MASK_LOCK));

    X11ProductStandardShortcutRegistrar registrar;
    EXPECT_EQ(registrar.start(controlOptionSpace(), [&] { ++activations; }),
        ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::conflict));

    other.ungrab(space, controlAlt | XCB_MOD_MASK_LOCK);
    const quint16 locks[] = { 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };
    for (const quint16 lock : locks) {
        SCOPED_TRACE(lock);
        EXPECT_TRUE(other.grab(space, static_cast<quint16>(controlAlt | lock)))
            << "a grab of ours was left behind";
        other.ungrab(space, static_cast<quint16>(controlAlt | lock));
    }
    pressShortcut();
    test::runFor(100ms);
    EXPECT_EQ(activations, 0);
}

TEST_F(X11ShortcutRegistrationTest, StoppingReleasesTheGrab)
{
    X11ProductStandardShortcutRegistrar registrar;
    ASSERT_EQ(registrar.start(controlOptionSpace(), [&] { ++activations; }),
        ShortcutRegistrationResult::registered());
    EXPECT_FALSE(other.grab(space, controlAlt)) << "the registrar holds the combination";

    registrar.stop();
    EXPECT_TRUE(other.grab(space, controlAlt));
    other.ungrab(space, controlAlt);

    // A new start with another combination leaves the first one free.
    const auto controlK
        = *ProductShortcut::make(Key::standard(0x28, QStringLiteral("K")), { Modifier::control });
    ASSERT_EQ(registrar.start(controlOptionSpace(), [] {}), ShortcutRegistrationResult::registered());
    ASSERT_EQ(registrar.start(controlK, [] {}), ShortcutRegistrationResult::registered());
    EXPECT_TRUE(other.grab(space, controlAlt));
    other.ungrab(space, controlAlt);
    EXPECT_FALSE(other.grab(other.keycode(XKB_KEY_k), XCB_MOD_MASK_CONTROL));
}

} // namespace
} // namespace vantro
