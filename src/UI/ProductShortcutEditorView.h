#pragma once

#include "Input/ProductShortcutEventMapper.h"
#include "Platform/Keyboard/HotkeyEventTapping.h"
#include "Domain/ProductShortcut.h"
#include "Product/ProductShortcutEditorModel.h"
#include "Product/ShortcutUpdateResult.h"
#include "UI/ThemedView.h"

#include <QPointer>
#include <functional>
#include <memory>

class QKeyEvent;

namespace vantro {

class FittedLabel;
class ShortcutCaptureField;
class ShortcutPrimaryActionButton;
class ShortcutSecondaryActionButton;
class TextLabel;
class VantroInlineKeycap;
class XkbKeyboardLayout;

// The shortcut editor sheet (520 × 387): the shortcut in force, a capture field that records a
// new shortcut after a click, guidance, Cancel and Save. It drives one ProductShortcutEditorModel
// for the life of the sheet.
//
// Recording: while the model waits, an invisible 1 × 1 view behind the field holds the keyboard
// focus and takes every key press and release (modifier keys alone included; nothing reaches
// another control or a window shortcut). Each Qt key event is read as the X11 key event it
// carries (keycode and state) through the X11 key layer, then mapped to a candidate, a refusal
// or nothing. The Fn key never reaches X clients: the host forwards what the Fn monitor sees
// through functionKeyChanged(), and runs that monitor only while capturingChanged() says so.
// Escape (with any modifiers, repeating or not) cancels and closes. A refused combination
// (a bare key, Shift only…) is shown with its reason while the field goes on listening: the
// next combination is recorded without another click.
//
// The global shortcut is disarmed once when the editor opens and re-armed once when it closes
// (Cancel, Escape, a successful save, or the view going away), through the host's callbacks.
class ProductShortcutEditorView : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize sheetSize { 520, 387 };
    static constexpr qreal cornerRadius = 18;
    static constexpr QPoint headerOrigin { 24, 24 };
    static constexpr int headerHeight = 56;
    static constexpr QRect currentRowFrame { 24, 100, 472, 28 };
    static constexpr QRect captureFrame { 24, 148, 472, 98 };
    static constexpr QRect guidanceFrame { 24, 266, 472, 38 };
    static constexpr QRect actionsFrame { 24, 322, 472, 43 };

    struct Actions {
        // Registers and stores a candidate; its answer decides whether the sheet closes.
        std::function<ShortcutUpdateResult(const ProductShortcut&)> updateShortcut;
        // Closes the sheet. It runs inside the editor's own handlers, so it must not delete the
        // editor at once (SheetWindow::dismiss() deletes it after the event in flight).
        std::function<void()> dismiss;
        // Stops the global shortcut while the editor is open, and starts it again.
        std::function<void()> disarmShortcut;
        std::function<void()> rearmShortcut;
    };

    // layout: the keyboard layout key events are read in; without one only Escape is understood.
    ProductShortcutEditorView(ProductShortcut current, std::shared_ptr<const XkbKeyboardLayout> layout,
        Actions actions, QWidget* parent = nullptr);
    ~ProductShortcutEditorView() override;

    // Whether the product can take the shortcut in force from this keyboard. When it cannot (the
    // Fn key of a keyboard that reports none), the current shortcut row says no shortcut is set
    // rather than naming a key the user cannot press; a saved shortcut is held again.
    void setCurrentHeld(bool held);
    bool isCurrentHeld() const { return m_currentHeld; }
    // Whether the field takes key presses now: while it waits, and after a refusal until a
    // combination is recorded or the recording ends.
    bool isListening() const;

    // The Fn key went down or up, as the Fn monitor reports it.
    void functionKeyChanged(bool pressed);
    // A handler for the Fn monitor (the evdev tap) while recording: hands the Fn key's changes
    // to functionKeyChanged() and lets every event pass.
    HotkeyEventTapping::DecisionHandler functionKeyDecisionHandler();

    // The message shown for a refused combination, in a language.
    static QString validationMessage(ProductShortcut::ValidationError error, VantroLanguage language);
    static QString guidance(VantroLanguage language);

    ProductShortcutEditorModel* model() const { return m_model; }
    bool isCapturing() const { return m_captureView != nullptr; }
    // The invisible view that holds the focus while the field waits; null otherwise.
    QWidget* captureView() const { return m_captureView; }
    ShortcutCaptureField* captureField() const { return m_captureField; }
    ShortcutPrimaryActionButton* saveButton() const { return m_save; }
    ShortcutSecondaryActionButton* cancelButton() const { return m_cancel; }
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* currentLabel() const { return m_currentLabel; }
    VantroInlineKeycap* currentKeycap() const { return m_currentKeycap; }
    FittedLabel* guidanceLabel() const { return m_guidance; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void capturingChanged(bool capturing);

protected:
    void applyTexts() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void syncCaptureView();
    void layoutCurrentRow();
    void clickCaptureField();
    void cancel();
    void save();
    void close();
    void captureKeyEvent(const QKeyEvent& event);
    void handleCaptureEvent(const ProductShortcutEventMapper::KeyEvent& event);
    QString captureMainText() const;
    QString captureSecondaryText() const;

    std::shared_ptr<const XkbKeyboardLayout> m_layout;
    Actions m_actions;
    ProductShortcutEditorModel* m_model;
    bool m_closed = false;
    bool m_functionHeld = false;
    bool m_currentHeld = true;

    TextLabel* m_title = nullptr;
    TextLabel* m_currentLabel = nullptr;
    VantroInlineKeycap* m_currentKeycap = nullptr;
    ShortcutCaptureField* m_captureField = nullptr;
    FittedLabel* m_guidance = nullptr;
    ShortcutSecondaryActionButton* m_cancel = nullptr;
    ShortcutPrimaryActionButton* m_save = nullptr;
    QPointer<QWidget> m_captureView;
};

} // namespace vantro
