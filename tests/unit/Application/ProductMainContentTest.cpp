/*
 * Drives the shortcut editor in the main window's content with real mouse and key events, while
 * the Fn tap and the hotkey monitor are the fixture's fakes. Opening the editor stops hotkey
 * monitoring, clicking the capture field activates the tap, and a recorded candidate, Escape or a
 * close by the runtime releases it. Monitoring resumes only once the editor is closed. The tests
 * follow that cycle through saving and through both ways of abandoning a recording.
 */
#include "ProductMainContent.h"
#include "Domain/ProductShortcut.h"
#include "UI/ProductShortcutEditorView.h"
#include "UI/ShortcutCaptureField.h"
#include "UI/ShortcutPrimaryActionButton.h"
#include "UI/ShortcutSecondaryActionButton.h"
#include "unit/App/ProductRuntimeFixture.h"

#include <QTest>

namespace vantro {
namespace {

using test::runUntil;

// Press and release carry the same key code; only the function flag, set or cleared, tells them
// apart.
const HotkeyInputEvent fnDown = HotkeyInputEvent::flagsChanged(HotkeyKeys::functionKeyCode, HotkeyKeys::functionFlag);
const HotkeyInputEvent fnUp = HotkeyInputEvent::flagsChanged(HotkeyKeys::functionKeyCode, 0);

// The main window's content over a ready runtime whose Fn tap is a fake: the shortcut editor
// sheet it hosts, with the tap lent to the editor while the capture field records.
class ProductMainContentTest : public test::ProductRuntimeFixture {
protected:
    void SetUp() override
    {
        // The content is built over the runtime, so the runtime has to exist and be signed in
        // first.
        makeRuntime();
        launchSignedIn();
        window = std::make_unique<QWidget>();
        window->resize(720, 560);
        content = new ProductMainContent(*runtime, window.get());
        window->show();
        // The shortcut in force is an ordinary combination, so recording Fn changes something.
        const ProductShortcut controlAltSpace = *ProductShortcut::make(
            ProductShortcut::Key::standard(49, QStringLiteral("Space")),
            { ProductShortcut::Modifier::control, ProductShortcut::Modifier::option });
        ASSERT_EQ(runtime->dictation().updateShortcut(controlAltSpace), ShortcutUpdateResult::updated());
        ASSERT_TRUE(runtime->hotkeyMonitoring());
    }

    void TearDown() override
    {
        // The window goes before the base fixture is torn down, because its content was built on
        // the fixture's runtime.
        window.reset();
        test::ProductRuntimeFixture::TearDown();
    }

    // Presents the editor and waits until its view turns up among the window's descendants. The
    // result is null if it never does, so callers assert on it before use.
    ProductShortcutEditorView* openEditor()
    {
        runtime->presentShortcutEditor();
        drain();
        ProductShortcutEditorView* editor = nullptr;
        runUntil([&] {
            editor = window->findChild<ProductShortcutEditorView*>();
            return editor != nullptr;
        });
        return editor;
    }

    std::unique_ptr<QWidget> window;
    // Not owned here; it is created with the window as its parent and goes with it.
    ProductMainContent* content = nullptr;
};

TEST_F(ProductMainContentTest, TheEditorRecordsFnThroughTheTapAndSavingArmsTheNewShortcut)
{
    ProductShortcutEditorView* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(runtime->hotkeyMonitoring()) << "the shortcut is off while the editor is open";
    EXPECT_FALSE(functionKeyTap->isActive()) << "the tap is lent only while the field records";

    QTest::mouseClick(editor->captureField(), Qt::LeftButton);
    ASSERT_TRUE(editor->isCapturing());
    ASSERT_TRUE(functionKeyTap->isActive());
    EXPECT_FALSE(runtime->hotkeyMonitoring());

    // Recording watches the key without swallowing it: the event is still passed through.
    EXPECT_EQ(functionKeyTap->send(fnDown), HotkeyDecision::passThrough);
    functionKeyTap->send(fnUp);
    EXPECT_EQ(editor->model()->state(), ProductShortcutEditorState::captured);
    ASSERT_TRUE(editor->model()->candidate().has_value());
    EXPECT_EQ(*editor->model()->candidate(), ProductShortcut::defaultFn());
    EXPECT_FALSE(functionKeyTap->isActive()) << "the recording ended with the candidate";
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    // Taken before saving, so the later comparison shows that the monitor was really started
    // again, not merely reported as running.
    const int startsBefore = monitor->starts;
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    drain();
    EXPECT_FALSE(runtime->isShortcutEditorPresented());
    EXPECT_EQ(runtime->dictation().shortcut(), ProductShortcut::defaultFn());
    EXPECT_GT(monitor->starts, startsBefore);
    EXPECT_TRUE(runtime->hotkeyMonitoring()) << "armed again once the editor closed";
    EXPECT_FALSE(functionKeyTap->isActive());
}

TEST_F(ProductMainContentTest, EscapeOrClosingWhileRecordingGivesTheTapBackAndRearms)
{
    ProductShortcutEditorView* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // A copy from before the recording, to show that Escape leaves the shortcut as it was.
    const ProductShortcut inForce = runtime->dictation().shortcut();
    QTest::mouseClick(editor->captureField(), Qt::LeftButton);
    ASSERT_TRUE(functionKeyTap->isActive());
    // Escape closes the whole editor, not just the recording, so the tap must be released and
    // monitoring resumed in one step.
    QTest::keyClick(editor->captureView(), Qt::Key_Escape);
    drain();
    EXPECT_FALSE(runtime->isShortcutEditorPresented());
    EXPECT_FALSE(functionKeyTap->isActive());
    EXPECT_TRUE(runtime->hotkeyMonitoring());
    EXPECT_EQ(runtime->dictation().shortcut(), inForce);

    // The runtime closing the editor in the middle of a recording (as a logout or the quit does).
    editor = openEditor();
    // The first editor was closed above, so the pointer has to be fetched anew.
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->captureField(), Qt::LeftButton);
    ASSERT_TRUE(functionKeyTap->isActive());
    // No key or click ends this recording; closing the editor alone has to release the tap.
    runtime->setShortcutEditorPresented(false);
    drain();
    EXPECT_FALSE(functionKeyTap->isActive());
    EXPECT_TRUE(runtime->hotkeyMonitoring());
    // What the tap might still deliver reaches no editor.
    EXPECT_EQ(functionKeyTap->send(fnDown), HotkeyDecision::passThrough);
}

} // namespace
} // namespace vantro
