// The shortcut editor recording real key presses on a real X server: the keys are pressed
// with XTest by a second client, as a person at the keyboard would, and reach the editor
// through the xcb platform's key events and the X11 key layer.
#include "Platform/Keyboard/XkbKeyboardLayout.h"
#include "Platform/X11/X11Connection.h"
#include "UI/ProductShortcutEditorView.h"
#include "UI/ShortcutCaptureField.h"
#include "UI/ShortcutPrimaryActionButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <memory>

namespace vantro {
namespace {

// A second X client that presses keys through XTest.
class KeyboardClient {
public:
    KeyboardClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        // xcb_connect returns a connection object even when it fails, so the error check decides,
        // not a null test. After a failure m_symbols stays null and isConnected() reports false.
        if (!xcb_connection_has_error(m_connection))
            m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~KeyboardClient()
    {
        // The symbol table was built on this connection, so it goes first. The disconnect runs
        // unconditionally because xcb also needs it to free a connection that is in error.
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool isConnected() const { return !xcb_connection_has_error(m_connection) && m_symbols; }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        // The library returns a malloc'd list of the keycodes that produce the keysym, or null
        // when the keymap has none. Only the first entry is used, and 0, which is no valid key,
        // stands for "not found".
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(m_symbols, keysym), &std::free);
        return codes ? codes.get()[0] : 0;
    }

    void press(xcb_keysym_t keysym) { fake(XCB_KEY_PRESS, keycode(keysym)); }
    void release(xcb_keysym_t keysym) { fake(XCB_KEY_RELEASE, keycode(keysym)); }

private:
    // Sends one key event. The round trip that follows makes the order certain: when this returns,
    // the server has processed the request.
    void fake(uint8_t type, xcb_keycode_t keycode)
    {
        // The time argument is a delay here, and XCB_CURRENT_TIME is 0, so the key acts at once.
        // The root window and coordinates are not used for key events.
        xcb_test_fake_input(m_connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // xcb only buffers the request above. Asking for a reply flushes it and blocks until the
        // server has answered; the reply itself is of no interest, and free accepts null.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols = nullptr;
};

class ShortcutEditorKeyCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp, and GoogleTest then leaves out the test body, so no keys
        // are pressed on another platform.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs the xcb platform, got " << QGuiApplication::platformName().toStdString();
        ASSERT_TRUE(keyboard.isConnected());
        layout = XkbKeyboardLayout::fromApplicationDisplay();
        ASSERT_TRUE(layout) << "the server's keymap through XKB";
        ProductShortcutEditorView::Actions actions;
        // Dismissing only raises a counter, so the editor stays alive and its model can still be
        // inspected afterwards.
        actions.dismiss = [this] { ++dismissals; };
        editor = std::make_unique<ProductShortcutEditorView>(ProductShortcut::defaultFn(), layout, actions);
        editor->show();
        editor->activateWindow();
        // XTest keys go to whichever window has the X input focus, so no key may be pressed before
        // the editor's window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }

    // Clicks the field and waits until the recording holds the keyboard focus.
    void startRecording()
    {
        QTest::mouseClick(editor->captureField(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor->captureView(); }));
    }

    // Lets the X server's events reach the editor.
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 3000); }

    KeyboardClient keyboard;
    std::shared_ptr<XkbKeyboardLayout> layout;
    std::unique_ptr<ProductShortcutEditorView> editor;
    int dismissals = 0;
};

TEST_F(ShortcutEditorKeyCaptureTest, RecordsControlAltSpaceFromTheKeyboard)
{
    startRecording();
    // All six events are sent before the event loop runs again; the editor handles them in this
    // order inside waitFor. Both modifiers are down when Space arrives.
    keyboard.press(XKB_KEY_Control_L);
    keyboard.press(XKB_KEY_Alt_L);
    keyboard.press(XKB_KEY_space);
    keyboard.release(XKB_KEY_space);
    keyboard.release(XKB_KEY_Alt_L);
    keyboard.release(XKB_KEY_Control_L);
    ASSERT_TRUE(waitFor([&] { return editor->model()->state() == ProductShortcutEditorState::captured; }));
    // Stops the test here if there is no candidate, since the next lines dereference it.
    ASSERT_TRUE(editor->model()->candidate());
    EXPECT_EQ(editor->model()->candidate()->displayName(), u"Ctrl + Alt + Space");
    EXPECT_EQ(editor->model()->candidate()->key().keyCode(), 0x31) << "the product's code for Space";
    EXPECT_TRUE(editor->saveButton()->isEnabled());
}

TEST_F(ShortcutEditorKeyCaptureTest, ModifierKeysAloneRecordNothingAndABareKeyIsRefused)
{
    startRecording();
    // Each modifier is released before the next is pressed, so none is held when K follows.
    for (xcb_keysym_t modifier : { XKB_KEY_Shift_L, XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Super_L }) {
        keyboard.press(modifier);
        keyboard.release(modifier);
    }
    // The refusal shows only after the bare key, so the modifiers above left nothing behind.
    keyboard.press(XKB_KEY_k);
    keyboard.release(XKB_KEY_k);
    ASSERT_TRUE(waitFor([&] { return editor->model()->state() == ProductShortcutEditorState::unavailable; }));
    EXPECT_EQ(editor->captureField()->mainText(), u"K");
    EXPECT_EQ(editor->model()->invalidMessage(), u"裸键不安全");
}

// After a refusal the field goes on listening: the next combination pressed on the keyboard
// is recorded without another click.
TEST_F(ShortcutEditorKeyCaptureTest, ABareKeyIsRefusedThenControlAltKIsRecordedWithoutAnotherClick)
{
    startRecording();
    keyboard.press(XKB_KEY_k);
    keyboard.release(XKB_KEY_k);
    ASSERT_TRUE(waitFor([&] { return editor->model()->state() == ProductShortcutEditorState::unavailable; }));
    EXPECT_EQ(editor->captureField()->mainText(), u"K");
    EXPECT_EQ(editor->model()->invalidMessage(), u"裸键不安全");
    // A refused key cannot be saved; the button is enabled again once a valid combination is
    // captured, as checked below.
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    keyboard.press(XKB_KEY_Control_L);
    keyboard.press(XKB_KEY_Alt_L);
    keyboard.press(XKB_KEY_k);
    keyboard.release(XKB_KEY_k);
    keyboard.release(XKB_KEY_Alt_L);
    keyboard.release(XKB_KEY_Control_L);
    // The state was unavailable before these presses, so reaching captured proves the second
    // combination was recorded.
    ASSERT_TRUE(waitFor([&] { return editor->model()->state() == ProductShortcutEditorState::captured; }))
        << "still " << static_cast<int>(editor->model()->state());
    ASSERT_TRUE(editor->model()->candidate());
    EXPECT_EQ(editor->model()->candidate()->displayName(), u"Ctrl + Alt + K");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // Neither the refusal nor the recording may ask for the editor to be closed.
    EXPECT_EQ(dismissals, 0);
}

TEST_F(ShortcutEditorKeyCaptureTest, EscapeCancelsAndCloses)
{
    startRecording();
    keyboard.press(XKB_KEY_Escape);
    keyboard.release(XKB_KEY_Escape);
    // Waits for the dismiss callback, then checks that the model is back at the shortcut SetUp
    // passed in.
    ASSERT_TRUE(waitFor([&] { return dismissals == 1; }));
    EXPECT_EQ(editor->model()->state(), ProductShortcutEditorState::current);
    EXPECT_EQ(editor->model()->current(), ProductShortcut::defaultFn());
}

} // namespace
} // namespace vantro
