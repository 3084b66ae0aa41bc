/*
 * Tests the shortcut editor widget by feeding it synthetic key events and mouse clicks, then
 * checking its texts, geometry, model state and the order of its calls to the host. A Sheet puts
 * one editor in an active window and logs those calls, so most tests build a Sheet, start a
 * recording, type a list of Key values and read the result. Typing depends on focus, which is why
 * a recording has to be started, and its capture view focused, before keys are sent. Saving runs
 * through a scripted answer, so failures can be staged without a real registration. Many tests
 * also write light and dark screenshots along the way.
 */
#include "UI/ProductShortcutEditorView.h"
#include "Input/FunctionKeyPolicy.h"
#include "Platform/Keyboard/XkbKeyboardLayout.h"
#include "UI/Appearance.h"
#include "UI/FittedLabel.h"
#include "UI/LanguageScope.h"
#include "UI/ShortcutCaptureField.h"
#include "UI/ShortcutPrimaryActionButton.h"
#include "UI/ShortcutSecondaryActionButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroInlineKeycap.h"
#include "support/EventLoop.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace vantro {
namespace {

using State = ProductShortcutEditorState;
constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;

// X11 core modifier masks, as a key event's state carries them.
constexpr quint32 shift = 1u << 0;
// Bit 1 is the Lock modifier, which these tests do not use, so control is bit 2. Alt and Super use
// Mod1 (bit 3) and Mod4 (bit 6), their usual places in X11. Ctrl and Alt held together therefore
// arrive as 4 | 8 = 12.
constexpr quint32 control = 1u << 2;
constexpr quint32 alt = 1u << 3;
constexpr quint32 super = 1u << 6;

// The shortcut in force for a Sheet unless a test passes another; many tests compare against it to
// prove that nothing was saved. The result of make is dereferenced at once, so the key and
// modifiers given here must pass validation. Modifier::option is displayed as "Alt".
ProductShortcut altSpace()
{
    return *ProductShortcut::make(
        ProductShortcut::Key::standard(49, QStringLiteral("Space")), { ProductShortcut::Modifier::option });
}

// One X11 key event as Qt delivers it: the keycode (evdev code + 8) and the state before it.
struct Key {
    // A repeat is sent as a key press with the auto-repeat flag set. The two Fn kinds never become
    // a QKeyEvent: they go to the editor through functionKeyChanged, so their other fields stay at
    // the defaults.
    enum Kind { press, release, repeat, fnDown, fnUp } kind;
    quint32 evdev = 0;
    // Because this is the state before the event, pressing Ctrl carries 0 and releasing it carries
    // control. In a press of Ctrl, Alt and then Space the three states are 0, control, and control
    // | alt.
    quint32 state = 0;
    Qt::Key qtKey = Qt::Key_unknown;
    QString text = {};
};

Key down(quint32 evdev, quint32 state, Qt::Key qtKey, QString text = {})
{
    return { Key::press, evdev, state, qtKey, std::move(text) };
}
Key up(quint32 evdev, quint32 state, Qt::Key qtKey)
{
    return { Key::release, evdev, state, qtKey };
}

// The editor in a window of its own under a language scope, with the host's callbacks
// recorded and a scripted answer to saving.
struct Sheet {
    // The order matters: the language scope is applied to the root before the editor is built, and
    // the callbacks are complete before they are moved into it. The editor already calls
    // disarmShortcut while it is being constructed, so calls starts with "disarm".
    explicit Sheet(VantroLanguage language, ProductShortcut current = altSpace())
    {
        // Naming the layout keeps the key names in the expectations independent of the keyboard
        // set up on the machine that runs the tests.
        layout = XkbKeyboardLayout::fromNames(QStringLiteral("us"));
        scope = LanguageScope::apply(&root, language);
        ProductShortcutEditorView::Actions actions;
        // Records each candidate, including those whose save is then refused, and uses up one
        // scripted answer per call. Once the list is empty a save succeeds, so a single failure in
        // answers makes the first save fail and the next one succeed.
        actions.updateShortcut = [this](const ProductShortcut& candidate) {
            saved.push_back(candidate);
            const ShortcutUpdateResult result
                = answers.empty() ? ShortcutUpdateResult::updated() : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return result;
        };
        actions.dismiss = [this] { calls << QStringLiteral("dismiss"); };
        actions.disarmShortcut = [this] { calls << QStringLiteral("disarm"); };
        actions.rearmShortcut = [this] { calls << QStringLiteral("rearm"); };
        // The root is the parent and deletes the editor with the window. The callbacks hold a
        // pointer to this Sheet, so a Sheet has to stay where it was built.
        editor = new ProductShortcutEditorView(current, layout, std::move(actions), &root);
        // Recording the signal in the same list as the callbacks lets a test check their order
        // relative to each other. The connection is made after construction, so it reports only
        // changes from then on.
        QObject::connect(
            editor, &ProductShortcutEditorView::capturingChanged, editor, [this](bool capturing) {
                calls << (capturing ? QStringLiteral("capturing") : QStringLiteral("idle"));
            });
        root.resize(editor->size());
        root.show();
        root.activateWindow();
        // Focus is given only within an active window, so without this wait the later focus checks
        // could fail at random. It is an EXPECT because the fatal ASSERT macros return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
    }

    // With no position given, the click lands in the centre of the field.
    void clickField() { QTest::mouseClick(editor->captureField(), Qt::LeftButton); }

    // Starts a recording and waits until the capture view holds the focus.
    void startRecording()
    {
        clickField();
        // A failed ASSERT returns from this helper alone; the calling test records the failure but
        // carries on with its next line.
        ASSERT_EQ(editor->model()->state(), State::waiting);
        ASSERT_NE(editor->captureView(), nullptr);
        // The focus may arrive after the click has been handled, and type() sends keys to the
        // focus widget, so typing earlier could deliver them to another widget.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor->captureView(); }));
    }

    // Delivers keys to whatever holds the focus, as the window system would.
    void type(const std::vector<Key>& keys)
    {
        for (const Key& key : keys) {
            if (key.kind == Key::fnDown || key.kind == Key::fnUp) {
                editor->functionKeyChanged(key.kind == Key::fnDown);
                continue;
            }
            // Looked up again for each key, because a key can end the recording and move the
            // focus, as Escape does. With no focus widget at all, the editor itself gets the
            // event.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : editor;
            const QEvent::Type type = key.kind == Key::release ? QEvent::KeyRelease : QEvent::KeyPress;
            // The Qt modifiers are left at NoModifier, so held modifiers reach the editor through
            // the native state alone. The native scan code is the evdev code plus 8: KEY_K is 37
            // and is sent as 45. The native virtual key is 0.
            QKeyEvent event(type, key.qtKey, Qt::NoModifier, key.evdev + 8, 0, key.state, key.text,
                key.kind == Key::repeat);
            // sendEvent returns after the event has been handled, so the event can live on the
            // stack and the next key sees the effects of this one.
            QApplication::sendEvent(target, &event);
        }
    }

    // Declared before the window: the editor still calls back while the window goes.
    QStringList calls;
    // Candidates in the order they were handed to updateShortcut, whatever answer each one got.
    std::vector<ProductShortcut> saved;
    // Answers for the coming saves, first one first; an empty list means success.
    std::vector<ShortcutUpdateResult> answers;
    std::shared_ptr<XkbKeyboardLayout> layout;
    QWidget root;
    LanguageScope* scope = nullptr;
    ProductShortcutEditorView* editor = nullptr;
};

// Writes one picture per colour scheme, with state, language and scheme in its name, such as
// "shortcut-editor-waiting-", then the language's raw value, then "-dark". A test calls this in
// the middle of its steps, so the editor's state must not depend on the scheme.
void saveScreenshot(Sheet& sheet, const char* state, VantroLanguage language)
{
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        Appearance::force(&sheet.root, scheme);
        test::saveWidgetScreenshot(sheet.editor,
            QStringLiteral("shortcut-editor-%1-%2-%3")
                .arg(QLatin1StringView(state), rawValue(language),
                    scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // The loop ends on dark, so the window is set back to light before the test goes on.
    Appearance::force(&sheet.root, ColorScheme::light);
}

TEST(ProductShortcutEditorView, OpensOnTheShortcutInForceAndDisarmsIt)
{
    struct Case {
        VantroLanguage language;
        const char16_t* title;
        const char16_t* currentLabel;
        const char16_t* main;
        const char16_t* secondary;
        const char16_t* save;
        const char16_t* cancel;
        const char16_t* guidance;
    };
    const Case cases[] = {
        { zh, u"修改快捷键", u"当前快捷键", u"按下新的快捷键", u"点击此处开始录入", u"保存", u"取消",
            u"普通组合键最多同时按下 3 个按键，且需包含 Ctrl、Alt、Shift 或 Super。Fn 组合、裸键和 "
            u"Shift-only 不可用。" },
        { en, u"Change Shortcut", u"Current Shortcut", u"Press a new shortcut",
            u"Click here to start recording", u"Save", u"Cancel",
            u"Use at most 3 keys and include Ctrl, Alt, Shift, or Super. Fn combinations, bare keys, and "
            u"Shift-only shortcuts are unavailable." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.language).toStdString());
        Sheet sheet(c.language);
        ProductShortcutEditorView* editor = sheet.editor;
        EXPECT_EQ(editor->objectName(), u"shortcut.editor");
        EXPECT_EQ(editor->size(), QSize(520, 387));
        // Opening disarms the shortcut in force and does nothing else: no "capturing" or "idle" is
        // logged before the field is clicked.
        EXPECT_EQ(sheet.calls, QStringList { QStringLiteral("disarm") });
        EXPECT_EQ(editor->titleLabel()->text(), QString::fromUtf16(c.title));
        EXPECT_EQ(editor->titleLabel()->x(), 24 + 56 + 12);
        EXPECT_EQ(editor->currentLabel()->text(), QString::fromUtf16(c.currentLabel));
        EXPECT_EQ(editor->currentKeycap()->label(), u"Alt + Space") << "Linux key names";
        // QRect::right() is x + width - 1, so the 1 gives the label's true edge and the 12 is the
        // gap after it.
        EXPECT_EQ(editor->currentKeycap()->x(), editor->currentLabel()->geometry().right() + 1 + 12);
        EXPECT_EQ(editor->currentKeycap()->y(), 100);
        // The lookup by object name must find the same widget as the accessor, so the name is part
        // of what is tested.
        auto* field = editor->findChild<ShortcutCaptureField*>(QStringLiteral("shortcut.capture-field"));
        ASSERT_EQ(field, editor->captureField());
        EXPECT_EQ(field->geometry(), QRect(24, 148, 472, 98));
        EXPECT_EQ(field->mainText(), QString::fromUtf16(c.main));
        EXPECT_EQ(field->secondaryText(), QString::fromUtf16(c.secondary));
        EXPECT_EQ(editor->guidanceLabel()->text(), QString::fromUtf16(c.guidance));
        EXPECT_EQ(editor->guidanceLabel()->geometry(), QRect(24, 266, 472, 38));
        // The guidance has a fixed height of 38, and the longer text of either language has to fit
        // there in two lines.
        EXPECT_LE(editor->guidanceLabel()->fitted().lines.size(), 2);
        auto* save = editor->findChild<ShortcutPrimaryActionButton*>(QStringLiteral("shortcut.save"));
        ASSERT_EQ(save, editor->saveButton());
        EXPECT_EQ(save->text(), QString::fromUtf16(c.save));
        EXPECT_FALSE(save->isEnabled());
        EXPECT_DOUBLE_EQ(save->drawnOpacity(), 0.34);
        // The content spans x = 24 to 24 + 472 = 496, and the buttons are laid out back from that
        // edge. Save starts at 496 - 62 = 434. Cancel starts at 360 and ends at 424, which leaves
        // a gap of 10. Cancel is 2 taller and starts 1 higher, so both share a vertical centre.
        EXPECT_EQ(save->geometry(), QRect(496 - 62, 323, 62, 41));
        EXPECT_EQ(editor->cancelButton()->text(), QString::fromUtf16(c.cancel));
        EXPECT_EQ(editor->cancelButton()->geometry(), QRect(496 - 62 - 10 - 64, 322, 64, 43));
        EXPECT_EQ(editor->captureView(), nullptr) << "nothing listens before the field is clicked";
        saveScreenshot(sheet, "current", c.language);
    }
}

// A click during a recording must not start a second one: the capture view stays the same object,
// and "capturing" is logged once, not twice.
TEST(ProductShortcutEditorView, RecordingTakesTheFocusAndASecondClickChangesNothing)
{
    Sheet sheet(en);
    sheet.startRecording();
    EXPECT_EQ(sheet.editor->captureField()->mainText(), u"Press a new shortcut…");
    EXPECT_EQ(sheet.editor->captureField()->secondaryText(), u"Press Esc to cancel");
    EXPECT_FALSE(sheet.editor->saveButton()->isEnabled());
    QWidget* view = sheet.editor->captureView();
    // The view that takes the keys is a single pixel in size; the prompts are read from the field,
    // which stays visible around it.
    EXPECT_EQ(view->size(), QSize(1, 1));
    sheet.clickField();
    EXPECT_EQ(sheet.editor->captureView(), view);
    EXPECT_EQ(sheet.editor->model()->state(), State::waiting);
    EXPECT_EQ(sheet.calls, (QStringList { QStringLiteral("disarm"), QStringLiteral("capturing") }));
    saveScreenshot(sheet, "waiting", en);
    // The first sheet is still open and recording here. Activating a second window takes the focus
    // from it, so the checks that need its focus come before this line.
    Sheet chinese(zh);
    chinese.startRecording();
    EXPECT_EQ(chinese.editor->captureField()->mainText(), u"请按下新的快捷键…");
    EXPECT_EQ(chinese.editor->captureField()->secondaryText(), u"按 Esc 可取消");
    saveScreenshot(chinese, "waiting", zh);
}

// Runs each key sequence against a fresh, recording editor and checks the state, both field texts
// and the Save button together. Refusals show the combination that was pressed along with the
// reason, so the user sees what was rejected.
TEST(ProductShortcutEditorView, KeyEventsBecomeCandidatesRefusalsOrNothing)
{
    struct Case {
        const char* name;
        std::vector<Key> keys;
        State state;
        QString main;
        QString secondary;
        bool savable;
    };
    const QString waitingMain = QStringLiteral("Press a new shortcut…");
    const QString waitingSecondary = QStringLiteral("Press Esc to cancel");
    // Left Alt alone leaves the field waiting, while right Alt alone is reported as unsupported.
    // Ctrl + Alt + Shift + K counts as 4 keys and breaks the limit of 3. The repeat and release
    // rows carry control | alt, so they are ignored for their event kind and not for missing
    // modifiers. With Fn held, pressing K still gives plain "Fn".
    const Case cases[] = {
        { "Ctrl+Alt+Space",
            { down(KEY_LEFTCTRL, 0, Qt::Key_Control), down(KEY_LEFTALT, control, Qt::Key_Alt),
                down(KEY_SPACE, control | alt, Qt::Key_Space, QStringLiteral(" ")) },
            State::captured, QStringLiteral("Ctrl + Alt + Space"),
            QStringLiteral("Takes effect only after saving"), true },
        { "modifiers pressed and released alone",
            { down(KEY_LEFTSHIFT, 0, Qt::Key_Shift), up(KEY_LEFTSHIFT, shift, Qt::Key_Shift),
                down(KEY_LEFTCTRL, 0, Qt::Key_Control), up(KEY_LEFTCTRL, control, Qt::Key_Control),
                down(KEY_LEFTALT, 0, Qt::Key_Alt), up(KEY_LEFTALT, alt, Qt::Key_Alt),
                down(KEY_LEFTMETA, 0, Qt::Key_Meta), up(KEY_LEFTMETA, super, Qt::Key_Meta) },
            State::waiting, waitingMain, waitingSecondary, false },
        { "Fn alone", { { Key::fnDown }, { Key::fnUp } }, State::captured, QStringLiteral("Fn"),
            QStringLiteral("Takes effect only after saving"), true },
        { "right Alt alone", { down(KEY_RIGHTALT, 0, Qt::Key_AltGr) }, State::unsupported,
            QStringLiteral("Right Alt"), QStringLiteral("Not supported — please set a new shortcut."),
            false },
        { "auto-repeated key",
            { { Key::repeat, KEY_SPACE, control | alt, Qt::Key_Space, QStringLiteral(" ") } }, State::waiting,
            waitingMain, waitingSecondary, false },
        { "key release", { up(KEY_K, control | alt, Qt::Key_K) }, State::waiting, waitingMain,
            waitingSecondary, false },
        { "bare key", { down(KEY_K, 0, Qt::Key_K, QStringLiteral("k")) }, State::unavailable,
            QStringLiteral("K"), QStringLiteral("Bare keys are unsafe"), false },
        { "Shift only", { down(KEY_K, shift, Qt::Key_K, QStringLiteral("K")) }, State::unavailable,
            QStringLiteral("Shift + K"), QStringLiteral("Shift-only is unsafe"), false },
        { "too many keys", { down(KEY_K, control | alt | shift, Qt::Key_K, QStringLiteral("K")) },
            State::unavailable, QStringLiteral("Ctrl + Alt + Shift + K"),
            QStringLiteral("Use no more than 3 keys at once"), false },
        { "a key while Fn is held", { { Key::fnDown }, down(KEY_K, super, Qt::Key_K, QStringLiteral("k")) },
            State::captured, QStringLiteral("Fn"), QStringLiteral("Takes effect only after saving"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet(en);
        sheet.startRecording();
        sheet.type(c.keys);
        ProductShortcutEditorView* editor = sheet.editor;
        EXPECT_EQ(editor->model()->state(), c.state);
        EXPECT_EQ(editor->captureField()->mainText(), c.main);
        EXPECT_EQ(editor->captureField()->secondaryText(), c.secondary);
        EXPECT_EQ(editor->saveButton()->isEnabled(), c.savable);
        // A refusal leaves the field listening; a candidate (or one shown as unsupported) ends it.
        const bool listening = c.state == State::waiting || c.state == State::unavailable;
        EXPECT_EQ(editor->isCapturing(), listening);
        EXPECT_EQ(editor->isListening(), listening);
        EXPECT_FALSE(editor->isClosed());
        // Recording changes the candidate, not the shortcut in force; that one changes after a
        // successful save.
        EXPECT_EQ(editor->model()->current(), altSpace());
        if (!listening) {
            // Further keys are not recorded until the field is clicked again.
            sheet.type({ down(KEY_J, control, Qt::Key_J, QStringLiteral("j")) });
            // Ctrl + J would be a valid combination during a recording, so an unchanged text shows
            // that the key was not recorded.
            EXPECT_EQ(editor->captureField()->mainText(), c.main);
        }
    }
}

// A refused combination does not end the recording: the field shows why and keeps the focus,
// and the next valid combination is recorded without another click; Escape still cancels.
TEST(ProductShortcutEditorView, AfterARefusalTheFieldKeepsListeningUntilAValidCombinationOrEscape)
{
    for (VantroLanguage language : allVantroLanguages) {
        SCOPED_TRACE(rawValue(language).toStdString());
        Sheet sheet(language);
        sheet.startRecording();
        QWidget* view = sheet.editor->captureView();
        // The release of K follows its refusal and must not clear it, so the state is still
        // unavailable afterwards.
        sheet.type({ down(KEY_K, 0, Qt::Key_K, QStringLiteral("k")), up(KEY_K, 0, Qt::Key_K) });
        ASSERT_EQ(sheet.editor->model()->state(), State::unavailable);
        EXPECT_EQ(sheet.editor->captureField()->mainText(), u"K");
        EXPECT_EQ(sheet.editor->captureView(), view) << "the same view goes on listening";
        // Gives deferred work a turn of the event loop, so that a focus change queued by the
        // refusal would show in the check below.
        test::runOneTurn();
        EXPECT_EQ(QApplication::focusWidget(), view);
        EXPECT_FALSE(sheet.editor->saveButton()->isEnabled());
        saveScreenshot(sheet, "refused-listening", language);

        // A second refusal, then Ctrl+Alt+K: recorded, no click in between.
        sheet.type({ down(KEY_K, shift, Qt::Key_K, QStringLiteral("K")) });
        EXPECT_EQ(sheet.editor->captureField()->mainText(), u"Shift + K");
        sheet.type({ down(KEY_LEFTCTRL, 0, Qt::Key_Control), down(KEY_LEFTALT, control, Qt::Key_Alt),
            down(KEY_K, control | alt, Qt::Key_K, QStringLiteral("k")) });
        ASSERT_EQ(sheet.editor->model()->state(), State::captured);
        EXPECT_EQ(sheet.editor->model()->candidate()->displayName(), u"Ctrl + Alt + K");
        EXPECT_TRUE(sheet.editor->saveButton()->isEnabled());
        EXPECT_EQ(sheet.editor->captureView(), nullptr) << "the answer ends the recording";
        EXPECT_EQ(sheet.calls,
            (QStringList { QStringLiteral("disarm"), QStringLiteral("capturing"), QStringLiteral("idle") }))
            << "one recording from the click to the answer";

        // The same refusal in a new sheet, this time followed by Escape, which closes the sheet
        // and leaves the shortcut in force as it was.
        Sheet escaping(language);
        escaping.startRecording();
        escaping.type({ down(KEY_K, 0, Qt::Key_K, QStringLiteral("k")), down(KEY_ESC, 0, Qt::Key_Escape) });
        EXPECT_TRUE(escaping.editor->isClosed());
        EXPECT_EQ(escaping.editor->model()->current(), altSpace());
    }
}

// The Fn key of a keyboard that reports none is not a shortcut the product holds: the current
// shortcut row says none is set (never "Fn") until a new one is saved.
TEST(ProductShortcutEditorView, AnFnTheKeyboardCannotProduceIsShownAsNotSet)
{
    for (VantroLanguage language : allVantroLanguages) {
        SCOPED_TRACE(rawValue(language).toStdString());
        Sheet sheet(language, ProductShortcut::defaultFn());
        // A shortcut counts as held when the editor opens, so Fn is shown by name until
        // setCurrentHeld(false) says otherwise.
        EXPECT_EQ(sheet.editor->currentKeycap()->label(), u"Fn");
        sheet.editor->setCurrentHeld(false);
        EXPECT_EQ(sheet.editor->currentKeycap()->label(), language == en ? u"Not set" : u"未设置");
        saveScreenshot(sheet, "current-not-set", language);
        // The placeholder must follow a language switch while it is on show, hence the swapped
        // expectations. The language is then set back so the rest of the case runs in its own.
        sheet.scope->setLanguage(language == en ? zh : en);
        EXPECT_EQ(sheet.editor->currentKeycap()->label(), language == en ? u"未设置" : u"Not set");
        sheet.scope->setLanguage(language);

        sheet.startRecording();
        sheet.type({ down(KEY_LEFTCTRL, 0, Qt::Key_Control), down(KEY_LEFTALT, control, Qt::Key_Alt),
            down(KEY_K, control | alt, Qt::Key_K, QStringLiteral("k")) });
        // No answer is scripted, so this save succeeds. That makes the current shortcut held again
        // and replaces the placeholder; the closed editor still exists and can be read.
        QTest::mouseClick(sheet.editor->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(sheet.editor->isCurrentHeld()) << "a saved shortcut is held";
        EXPECT_EQ(sheet.editor->currentKeycap()->label(), u"Ctrl + Alt + K");
    }
}

TEST(ProductShortcutEditorView, EscapeCancelsTheRecordingAndClosesKeepingTheShortcut)
{
    // Escape cancels alone, with Ctrl held, and even as an auto-repeat, although repeats of other
    // keys are ignored during a recording.
    const std::vector<Key> escapes[] = {
        { down(KEY_ESC, 0, Qt::Key_Escape) },
        { down(KEY_LEFTCTRL, 0, Qt::Key_Control), down(KEY_ESC, control, Qt::Key_Escape) },
        { { Key::repeat, KEY_ESC, 0, Qt::Key_Escape } },
    };
    for (const std::vector<Key>& keys : escapes) {
        Sheet sheet(en);
        sheet.startRecording();
        sheet.type(keys);
        EXPECT_TRUE(sheet.editor->isClosed());
        EXPECT_EQ(sheet.editor->model()->state(), State::current);
        EXPECT_EQ(sheet.editor->model()->current(), altSpace());
        EXPECT_TRUE(sheet.saved.empty());
        // The order is part of the contract: the recording ends first, then the shortcut is armed
        // again, and the host is told to dismiss the sheet last.
        EXPECT_EQ(sheet.calls,
            (QStringList { QStringLiteral("disarm"), QStringLiteral("capturing"), QStringLiteral("idle"),
                QStringLiteral("rearm"), QStringLiteral("dismiss") }));
    }
    // Outside a recording Escape is Cancel's key.
    Sheet sheet(zh);
    // Without a recording there is no capture view, so the editor takes the focus itself and
    // receives the key. The expected calls skip the leading "disarm" and hold no "capturing" or
    // "idle".
    sheet.editor->setFocus();
    sheet.type({ down(KEY_ESC, 0, Qt::Key_Escape) });
    EXPECT_TRUE(sheet.editor->isClosed());
    EXPECT_EQ(sheet.calls.mid(1), (QStringList { QStringLiteral("rearm"), QStringLiteral("dismiss") }));
}

// Each failure is staged once per language. Conflict, unavailable and unsupported disable Save
// until another key is recorded, while a failure to store keeps the candidate savable and turns
// the button into a retry.
TEST(ProductShortcutEditorView, SaveAnswersDecideWhetherTheSheetCloses)
{
    using Failure = ShortcutRegistrationFailure;
    struct Case {
        const char* name;
        ShortcutUpdateResult answer;
        State state;
        // Both text pairs are indexed by the loop counter below: 0 is Chinese, 1 is English.
        const char16_t* secondary[2];
        bool savable;
        int saveWidth;
        const char16_t* saveTitle[2];
    };
    const Case cases[] = {
        { "conflict", ShortcutUpdateResult::failed(Failure::conflict), State::conflict,
            { u"已被占用，重新设置新的快捷键。", u"Already in use — please set a new shortcut." }, false, 62,
            { u"保存", u"Save" } },
        { "unavailable", ShortcutUpdateResult::failed(Failure::unavailable), State::unavailable,
            { u"不安全，重新设置新的快捷键。", u"Unsafe — please set a new shortcut." }, false, 62,
            { u"保存", u"Save" } },
        { "unsupported", ShortcutUpdateResult::failed(Failure::unsupported), State::unsupported,
            { u"暂不支持，重新设置新的快捷键。", u"Not supported — please set a new shortcut." }, false, 62,
            { u"保存", u"Save" } },
        { "saveFailed", ShortcutUpdateResult::saveFailed(), State::saveFailed,
            { u"未能保存到本机，重新设置新的快捷键。",
                u"Failed to save locally — please set a new shortcut." },
            true, 88, { u"重试保存", u"Retry Save" } },
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            const VantroLanguage language = i == 0 ? zh : en;
            SCOPED_TRACE(std::string(c.name) + " " + rawValue(language).toStdString());
            Sheet sheet(language);
            sheet.answers = { c.answer };
            sheet.startRecording();
            // A single press with control in its state is enough for "Ctrl + K"; no press of Ctrl
            // itself has to come before it.
            sheet.type({ down(KEY_K, control, Qt::Key_K, QStringLiteral("k")) });
            ASSERT_TRUE(sheet.editor->saveButton()->isEnabled());
            QTest::mouseClick(sheet.editor->saveButton(), Qt::LeftButton);
            ProductShortcutEditorView* editor = sheet.editor;
            EXPECT_EQ(editor->model()->state(), c.state);
            EXPECT_EQ(editor->captureField()->mainText(), u"Ctrl + K") << "the candidate stays on show";
            EXPECT_EQ(editor->captureField()->secondaryText(), QString::fromUtf16(c.secondary[i]));
            EXPECT_EQ(editor->saveButton()->isEnabled(), c.savable);
            EXPECT_EQ(editor->saveButton()->width(), c.saveWidth);
            // The right edge is inclusive, so it is 495 at either width: 434 + 62 - 1 for Save and
            // 408 + 88 - 1 for Retry Save. The button grows to the left.
            EXPECT_EQ(editor->saveButton()->geometry().right(), 495) << "the row keeps its trailing edge";
            EXPECT_EQ(editor->saveButton()->text(), QString::fromUtf16(c.saveTitle[i]));
            EXPECT_FALSE(editor->isClosed());
            EXPECT_EQ(editor->model()->current(), altSpace());
            saveScreenshot(sheet, c.name, language);

            // Saving again: a failed save retries the same candidate; the others need a new key.
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            // The one scripted answer is used up, so a retry succeeds and makes two saved entries.
            // A disabled button ignores the click, which leaves one.
            EXPECT_EQ(sheet.saved.size(), c.savable ? 2u : 1u);
            EXPECT_EQ(editor->isClosed(), c.savable) << "an updated answer closes the sheet";
            if (!c.savable) {
                sheet.clickField();
                EXPECT_EQ(editor->model()->state(), State::waiting) << "a click records again";
                EXPECT_FALSE(editor->saveButton()->isEnabled());
            }
        }
    }
}

// Covers the three ways an editor can end: a successful save, Cancel, and deletion while still
// open. In each of them the shortcut is armed again exactly once.
TEST(ProductShortcutEditorView, ASuccessfulSaveClosesOnceAndCancelClosesWithoutSaving)
{
    {
        Sheet sheet(en);
        sheet.startRecording();
        sheet.type({ down(KEY_LEFTCTRL, 0, Qt::Key_Control), down(KEY_LEFTALT, control, Qt::Key_Alt),
            down(KEY_SPACE, control | alt, Qt::Key_Space, QStringLiteral(" ")) });
        saveScreenshot(sheet, "captured", en);
        EXPECT_EQ(sheet.editor->saveButton()->text(), u"Save");
        EXPECT_DOUBLE_EQ(sheet.editor->saveButton()->drawnOpacity(), 1);
        QTest::mouseClick(sheet.editor->saveButton(), Qt::LeftButton);
        ASSERT_EQ(sheet.saved.size(), 1u);
        EXPECT_EQ(sheet.saved[0].displayName(), u"Ctrl + Alt + Space");
        // The recorded KEY_SPACE must map to the same stored key code that altSpace() uses, not to
        // the evdev or X11 code it arrived with.
        EXPECT_EQ(sheet.saved[0].key().keyCode(), 49) << "the stored key code is unchanged";
        EXPECT_TRUE(sheet.editor->isClosed());
        EXPECT_EQ(sheet.editor->model()->current(), sheet.saved[0]);
        EXPECT_EQ(sheet.calls.mid(sheet.calls.size() - 2),
            (QStringList { QStringLiteral("rearm"), QStringLiteral("dismiss") }));
        // Closing has already armed the shortcut again, so the destructor must not do it a second
        // time. A deleted child is removed from its parent, so the root will not delete it again.
        delete sheet.editor;
        EXPECT_EQ(sheet.calls.count(QStringLiteral("rearm")), 1) << "re-armed once";
    }
    {
        Sheet sheet(zh);
        sheet.startRecording();
        sheet.type({ down(KEY_K, control, Qt::Key_K, QStringLiteral("k")) });
        saveScreenshot(sheet, "captured", zh);
        QTest::mouseClick(sheet.editor->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(sheet.saved.empty());
        EXPECT_TRUE(sheet.editor->isClosed());
        EXPECT_EQ(sheet.editor->model()->state(), State::current);
        EXPECT_EQ(sheet.calls.count(QStringLiteral("rearm")), 1);
        EXPECT_EQ(sheet.calls.last(), u"dismiss");
    }
    {
        // A sheet torn down without closing re-arms the shortcut too.
        auto sheet = std::make_unique<Sheet>(en);
        QStringList* calls = &sheet->calls;
        delete sheet->editor;
        // The editor was never closed, so the host gets "rearm" but no "dismiss". The list belongs
        // to the Sheet, which is still alive here.
        EXPECT_EQ(*calls, (QStringList { QStringLiteral("disarm"), QStringLiteral("rearm") }));
    }
}

// The reason for a refusal is kept as the text it had when the key was refused, so a language
// switch leaves it alone while the title and buttons change. The next refusal is worded in the new
// language.
TEST(ProductShortcutEditorView, ARefusalKeepsItsLanguageAndEverythingElseFollowsTheSwitch)
{
    Sheet sheet(zh);
    sheet.startRecording();
    sheet.type({ down(KEY_K, 0, Qt::Key_K, QStringLiteral("k")) });
    EXPECT_EQ(sheet.editor->captureField()->secondaryText(), u"裸键不安全");
    saveScreenshot(sheet, "refused", zh);
    sheet.scope->setLanguage(en);
    EXPECT_EQ(sheet.editor->captureField()->secondaryText(), u"裸键不安全");
    EXPECT_EQ(sheet.editor->titleLabel()->text(), u"Change Shortcut");
    EXPECT_EQ(sheet.editor->saveButton()->text(), u"Save");
    EXPECT_EQ(sheet.editor->cancelButton()->text(), u"Cancel");
    // The field is still listening after the refusal. A click on it puts the state back to
    // waiting, which startRecording() asserts.
    sheet.startRecording();
    sheet.type({ down(KEY_K, shift, Qt::Key_K, QStringLiteral("K")) });
    EXPECT_EQ(sheet.editor->captureField()->secondaryText(), u"Shift-only is unsafe");
    saveScreenshot(sheet, "refused", en);
}

// Asks for the messages directly, without a Sheet, because several of these errors, such as
// duplicate modifiers or an empty key name, are not produced by the key sequences in the other
// tests.
TEST(ProductShortcutEditorView, EveryValidationErrorHasItsMessageInBothLanguages)
{
    using Error = ProductShortcut::ValidationError;
    // Each row holds the error, its Chinese text and its English text. The loop checks just the
    // rows listed, so a new validation error needs a row of its own.
    const std::tuple<Error, const char16_t*, const char16_t*> messages[] = {
        { Error::emptyModifiers, u"裸键不安全", u"Bare keys are unsafe" },
        { Error::duplicateModifiers, u"重复修饰键无效", u"Duplicate modifiers are invalid" },
        { Error::shiftOnly, u"Shift-only 不安全", u"Shift-only is unsafe" },
        { Error::functionKeyCombination, u"Fn 组合暂不支持", u"Fn combinations are not supported" },
        { Error::standaloneModifierCombination, u"独立修饰键组合无效",
            u"Modifier-only shortcuts are invalid" },
        { Error::emptyKeyDisplayName, u"空主键无效", u"An empty main key is invalid" },
        { Error::tooManyPhysicalKeys, u"最多支持同时按下 3 个按键", u"Use no more than 3 keys at once" },
    };
    for (const auto& [error, chinese, english] : messages) {
        SCOPED_TRACE(debugName(error));
        EXPECT_EQ(ProductShortcutEditorView::validationMessage(error, zh), QString::fromUtf16(chinese));
        EXPECT_EQ(ProductShortcutEditorView::validationMessage(error, en), QString::fromUtf16(english));
    }
}

} // namespace
} // namespace vantro
