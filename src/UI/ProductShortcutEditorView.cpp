/*
 * Lets the user replace a shortcut from a sheet of widgets and turns key events into calls on one
 * model. Control runs in a loop: a click, a key or a button calls the model, the model's change
 * signals run refresh(), and refresh() rewrites the field and the buttons and ends with
 * syncCaptureView(), which creates or drops the key-taking child to match the state. Keys arrive
 * by two routes, Qt events and the Fn monitor, and meet in handleCaptureEvent(), which cancels,
 * rejects or captures. close() and the destructor share m_closed so that the shortcut is re-armed
 * once.
 */
#include "UI/ProductShortcutEditorView.h"

#include "Platform/Keyboard/HotkeyInputEvent.h"
#include "Platform/Keyboard/X11ShortcutKeyEventTranslator.h"
#include "Platform/Keyboard/XkbKeyboardLayout.h"
#include "Product/ProductPresentation.h"
#include "UI/FittedLabel.h"
#include "UI/ShortcutCaptureField.h"
#include "UI/ShortcutPrimaryActionButton.h"
#include "UI/ShortcutSecondaryActionButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroInlineKeycap.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTimer>
#include <cmath>

namespace vantro {

namespace {

using State = ProductShortcutEditorState;
using Mapper = ProductShortcutEventMapper;

// Takes every key press and release while the field waits: nothing reaches another control,
// Tab does not move the focus and no window shortcut fires.
class ShortcutCaptureEventView final : public QWidget {
public:
    using Handler = std::function<void(const QKeyEvent&)>;

    ShortcutCaptureEventView(Handler handler, QWidget* parent)
        : QWidget(parent)
        , m_handler(std::move(handler))
    {
        setObjectName(QStringLiteral("shortcut.capture-view"));
        setFocusPolicy(Qt::StrongFocus);
        // A hidden widget cannot hold the focus, so the view is shown, at the smallest size there
        // is.
        setFixedSize(1, 1);
    }

    // Stops handing events on; the view is about to go.
    void detach() { m_handler = nullptr; }

    // Asks for the focus on the next turn of the event loop, if the view still exists and
    // is in a window then.
    void requestFocus()
    {
        QTimer::singleShot(0, this, [this] {
            if (window() && window()->isVisible())
                setFocus(Qt::OtherFocusReason);
        });
    }

protected:
    // Overrides event() and not keyPressEvent(), because QWidget::event() treats Tab and Backtab
    // as focus moves before a key handler would see them.
    bool event(QEvent* event) override
    {
        // Accepting the override makes Qt skip its shortcut matching and deliver the key as an
        // ordinary press, which the next branch takes.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            if (m_handler)
                m_handler(*static_cast<QKeyEvent*>(event));
            // An accepted key event does not travel on to the parent; otherwise the editor's
            // keyPressEvent() would get the same Escape a second time.
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    bool focusNextPrevChild(bool) override { return false; }

private:
    Handler m_handler;
};

} // namespace

ProductShortcutEditorView::ProductShortcutEditorView(ProductShortcut current,
    std::shared_ptr<const XkbKeyboardLayout> layout, Actions actions, QWidget* parent)
    : ThemedView(parent)
    , m_layout(std::move(layout))
    , m_actions(std::move(actions))
    , m_model(new ProductShortcutEditorModel(std::move(current), this))
{
    setObjectName(QStringLiteral("shortcut.editor"));
    setFixedSize(sheetSize);
    setFocusPolicy(Qt::StrongFocus);

    // Made before the other children: siblings stack in order of creation, so everything added
    // later is drawn above it.
    auto* surface = new VantroSurfaceBackdrop(sheetSize.width(), sheetSize.height(), cornerRadius,
        VantroTheme::Palette::canvas(), VantroTheme::Palette::border(), this);
    surface->move(0, 0);

    auto* mark = new VantroBrandMark(56, this);
    mark->move(headerOrigin);
    m_title = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Bold), 20),
        VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setSingleLine(true);
    m_title->setHeading(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_currentLabel
        = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 13),
            VantroTheme::Palette::secondaryText(), this);
    m_currentLabel->setObjectName(QStringLiteral("current-label"));
    m_currentLabel->setSingleLine(true);
    m_currentLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_captureField = new ShortcutCaptureField(this);
    m_captureField->move(captureFrame.topLeft());
    connect(m_captureField, &QAbstractButton::clicked, this, [this] { clickCaptureField(); });

    m_guidance = new FittedLabel(
        QString(), VantroTheme::compactCaption(), VantroTheme::Palette::secondaryText(), this);
    m_guidance->setObjectName(QStringLiteral("guidance"));
    m_guidance->setLineLimit(2);
    m_guidance->setLineSpacing(3);
    m_guidance->setGeometry(guidanceFrame);

    m_cancel = new ShortcutSecondaryActionButton(this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { cancel(); });
    m_save = new ShortcutPrimaryActionButton(62, this);
    m_save->setObjectName(QStringLiteral("shortcut.save"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });

    // One slot can serve all four because refresh() recomputes everything from the model; the
    // order of the signals and repeated runs do not matter. The braced list compiles only while
    // the signals have the same type, so one with other arguments needs its own connect.
    for (auto signal :
        { &ProductShortcutEditorModel::stateChanged, &ProductShortcutEditorModel::candidateChanged,
            &ProductShortcutEditorModel::invalidCandidateDisplayNameChanged,
            &ProductShortcutEditorModel::invalidMessageChanged })
        connect(m_model, signal, this, [this] { refresh(); });
    // refresh() does not touch the row of the current shortcut, so this signal updates that row
    // itself.
    connect(m_model, &ProductShortcutEditorModel::currentChanged, this, [this] {
        // A shortcut just saved is one the product holds.
        m_currentHeld = true;
        layoutCurrentRow();
    });

    layoutCurrentRow();
    applyTexts();
    if (m_actions.disarmShortcut)
        m_actions.disarmShortcut();
}

// Covers a view deleted without close(). Only the re-arm is made up for; dismiss is not called, as
// the view is already going.
ProductShortcutEditorView::~ProductShortcutEditorView()
{
    if (!m_closed && m_actions.rearmShortcut)
        m_actions.rearmShortcut();
}

QString ProductShortcutEditorView::validationMessage(
    ProductShortcut::ValidationError error, VantroLanguage language)
{
    return ProductPresentation::shortcutValidationMessage(error, language);
}

QString ProductShortcutEditorView::guidance(VantroLanguage language)
{
    return ProductPresentation::screenTexts(language).shortcutEditor.guidance;
}

void ProductShortcutEditorView::applyTexts()
{
    // m_save is the last widget the constructor makes, so once it is set the other widgets used
    // here exist too.
    if (!m_save)
        return;
    const VantroLanguage language = this->language();
    const ProductScreenTexts::ShortcutEditor texts
        = ProductPresentation::screenTexts(language).shortcutEditor;
    m_title->setText(texts.title);
    // Rounded up with 4 pixels to spare so the single line is not cut: an advance of 100.3 gives
    // 101 + 4 = 105. The title starts at x = 24 + 56 + 12 = 92, right of the 56-pixel mark and a
    // gap of 12.
    const int titleWidth
        = static_cast<int>(std::ceil(QFontMetricsF(m_title->font()).horizontalAdvance(m_title->text()))) + 4;
    m_title->setGeometry(headerOrigin.x() + 56 + 12, headerOrigin.y(), titleWidth, headerHeight);
    m_currentLabel->setText(texts.currentShortcut);
    m_cancel->setText(texts.cancel);
    m_cancel->setAccessibleName(m_cancel->text());
    m_guidance->setText(texts.guidance);
    // Must follow the new label text, whose width decides where the keycap stands.
    layoutCurrentRow();
    refresh();
}

// Places the keycap after the measured label, so it shifts with the language: a label 80.4 wide
// becomes 81 + 2 = 83, and the keycap starts at 24 + 83 + 12 = 119.
void ProductShortcutEditorView::layoutCurrentRow()
{
    const int labelWidth
        = static_cast<int>(
              std::ceil(QFontMetricsF(m_currentLabel->font()).horizontalAdvance(m_currentLabel->text())))
        + 2;
    m_currentLabel->setGeometry(
        currentRowFrame.x(), currentRowFrame.y(), labelWidth, currentRowFrame.height());
    const QString name = m_currentHeld
        ? m_model->current().displayName()
        : ProductPresentation::screenTexts(language()).shortcutEditor.noCurrentShortcut;
    // A changed name replaces the keycap, so a pointer taken from currentKeycap() does not outlive
    // such a change. The show() is needed because a child added to a parent already on screen
    // stays hidden.
    if (!m_currentKeycap || m_currentKeycap->label() != name) {
        delete m_currentKeycap;
        m_currentKeycap = new VantroInlineKeycap(name, this);
        m_currentKeycap->setObjectName(QStringLiteral("current-shortcut"));
        m_currentKeycap->show();
    }
    m_currentKeycap->move(currentRowFrame.x() + labelWidth + 12,
        currentRowFrame.y() + (currentRowFrame.height() - m_currentKeycap->height()) / 2);
}

// The first match wins: a prompt for the model's state, then the name of a refused combination,
// then the shortcut the model displays.
QString ProductShortcutEditorView::captureMainText() const
{
    if (auto prompt = ProductPresentation::shortcutCapturePrompt(m_model->state(), language()))
        return *prompt;
    if (m_model->invalidCandidateDisplayName())
        return *m_model->invalidCandidateDisplayName();
    return m_model->displayedShortcut().displayName();
}

QString ProductShortcutEditorView::captureSecondaryText() const
{
    // A refusal's message keeps the language it was made in.
    if (m_model->state() == State::unavailable && m_model->invalidMessage())
        return *m_model->invalidMessage();
    return ProductPresentation::shortcutCaptureHint(m_model->state(), language());
}

void ProductShortcutEditorView::refresh()
{
    const VantroLanguage language = this->language();
    m_captureField->setTexts(captureMainText(), captureSecondaryText());
    const bool saveFailed = m_model->state() == State::saveFailed;
    const ProductScreenTexts::ShortcutEditor texts
        = ProductPresentation::screenTexts(language).shortcutEditor;
    m_save->setText(saveFailed ? texts.retrySave : texts.save);
    m_save->setAccessibleName(m_save->text());
    m_save->setFixedWidth(saveFailed ? 88 : 62);
    m_save->setEnabled(m_model->canSave());
    // The buttons are laid out from the right edge, 24 + 472 = 496, so Save's width must be set
    // first. At 62 wide Save starts at 434 and Cancel ends at 424; at 88 these are 408 and 398.
    const int right = actionsFrame.x() + actionsFrame.width();
    m_save->move(right - m_save->width(), actionsFrame.y() + (actionsFrame.height() - m_save->height()) / 2);
    m_cancel->move(m_save->x() - 10 - m_cancel->width(), actionsFrame.y());
    syncCaptureView();
}

void ProductShortcutEditorView::setCurrentHeld(bool held)
{
    m_currentHeld = held;
    layoutCurrentRow();
}

bool ProductShortcutEditorView::isListening() const
{
    // Only a refusal sets the refused combination's name; a save refused by the desktop leaves
    // it empty and ends the recording.
    return m_model->state() == State::waiting
        || (m_model->state() == State::unavailable && m_model->invalidCandidateDisplayName().has_value());
}

// Compares what the state asks for with whether a view exists, and acts only when they differ.
// Going from waiting to a refusal therefore keeps the same view, with its focus and the Fn state.
void ProductShortcutEditorView::syncCaptureView()
{
    const bool waiting = isListening();
    if (waiting && !m_captureView) {
        auto* view
            = new ShortcutCaptureEventView([this](const QKeyEvent& event) { captureKeyEvent(event); }, this);
        // Centred behind the field.
        view->move(captureFrame.center().x(), captureFrame.center().y());
        // Puts the view below every sibling, the backdrop included.
        view->lower();
        view->show();
        // Stored before the signal, so a slot that asks isCapturing() gets the new answer and
        // functionKeyChanged() no longer ignores the Fn key.
        m_captureView = view;
        view->requestFocus();
        Q_EMIT capturingChanged(true);
    } else if (!waiting && m_captureView) {
        // It may be handling the key event that ended the recording: it stops listening and
        // leaves now, and is deleted after that event.
        auto* view = static_cast<ShortcutCaptureEventView*>(m_captureView.data());
        // Cleared first, so the recording already counts as over while the view loses its focus
        // and is hidden.
        m_captureView = nullptr;
        view->detach();
        view->clearFocus();
        view->hide();
        view->deleteLater();
        // The Fn release may come after the recording has ended, when it is ignored; without the
        // reset the next recording would start with Fn held.
        m_functionHeld = false;
        Q_EMIT capturingChanged(false);
    }
}

void ProductShortcutEditorView::clickCaptureField()
{
    // Only the waiting state returns early: after a refusal the field still listens, yet a click
    // begins a capture again.
    if (m_model->state() == State::waiting)
        return;
    m_model->beginCapture();
}

// The Cancel button and each Escape path end here; the model is told before the host's callbacks
// run.
void ProductShortcutEditorView::cancel()
{
    m_model->cancelCapture();
    close();
}

void ProductShortcutEditorView::save()
{
    if (!m_model->canSave())
        return;
    // Without a callback the attempt counts as a failed registration; calling an empty
    // std::function would throw.
    const auto update = [this](const ProductShortcut& candidate) {
        return m_actions.updateShortcut
            ? m_actions.updateShortcut(candidate)
            : ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable);
    };
    // On false the sheet stays open, and in the saveFailed state refresh() turns Save into the
    // retry button.
    if (m_model->save(update))
        close();
}

void ProductShortcutEditorView::close()
{
    if (m_closed)
        return;
    // Set before the callbacks, so a nested close() or the destructor cannot re-arm again.
    // Dismissing comes last because it gives the view up for deletion.
    m_closed = true;
    if (m_actions.rearmShortcut)
        m_actions.rearmShortcut();
    if (m_actions.dismiss)
        m_actions.dismiss();
}

// Runs when the focus is outside the capture view, which accepts every key it gets.
void ProductShortcutEditorView::keyPressEvent(QKeyEvent* event)
{
    // Escape is the Cancel button's key outside a recording too.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    ThemedView::keyPressEvent(event);
}

void ProductShortcutEditorView::functionKeyChanged(bool pressed)
{
    if (!m_captureView)
        return;
    // Remembered as well as sent on: the Qt events that follow carry no Fn state, so
    // captureKeyEvent() adds this flag to each of them.
    m_functionHeld = pressed;
    Mapper::KeyEvent event;
    event.type = Mapper::EventType::flagsChanged;
    event.keyCode = HotkeyKeys::functionKeyCode;
    event.modifierFlags.function = pressed;
    handleCaptureEvent(event);
}

HotkeyEventTapping::DecisionHandler ProductShortcutEditorView::functionKeyDecisionHandler()
{
    // The QPointer turns null with the editor, so a handler the monitor still holds then merely
    // passes events on.
    return [view = QPointer<ProductShortcutEditorView>(this)](const HotkeyInputEvent& event) {
        if (view && event.kind() == HotkeyInputEvent::Kind::flagsChanged
            && event.keyCode() == HotkeyKeys::functionKeyCode)
            view->functionKeyChanged((event.flags() & HotkeyKeys::functionFlag) != 0);
        return HotkeyDecision::passThrough;
    };
}

void ProductShortcutEditorView::captureKeyEvent(const QKeyEvent& event)
{
    std::optional<Mapper::KeyEvent> translated;
    if (m_layout) {
        const X11ShortcutKeyEventTranslator translator(*m_layout);
        X11ShortcutKeyEventTranslator::X11KeyEvent x11;
        x11.keycode = event.nativeScanCode();
        x11.state = event.nativeModifiers();
        // The capture view hands on presses and releases only, so anything else here is a release.
        x11.isPress = event.type() == QEvent::KeyPress;
        x11.isAutoRepeat = event.isAutoRepeat();
        x11.functionHeld = m_functionHeld;
        translated = translator.translate(x11);
    }
    // Also the path without a layout. Keys other than Escape are dropped here and the model is
    // left as it was.
    if (!translated) {
        // A key the layer has no code for; Escape is still understood.
        if (event.type() == QEvent::KeyPress && event.key() == Qt::Key_Escape) {
            cancel();
        }
        return;
    }
    handleCaptureEvent(*translated);
}

void ProductShortcutEditorView::handleCaptureEvent(const Mapper::KeyEvent& event)
{
    // Tested before the mapping, so an Escape press is never offered as a candidate.
    if (event.type == Mapper::EventType::keyDown && event.keyCode == HotkeyKeys::escapeKeyCode) {
        cancel();
        return;
    }
    const Mapper::Result result = Mapper::shortcut(event);
    if (!result) {
        m_model->rejectCandidate(Mapper::displayName(event), validationMessage(result.error(), language()));
        return;
    }
    // The result has two layers: an error is a refusal, a value holding nothing leaves the model
    // alone, and a value holding a shortcut is recorded. Hence the double dereference.
    if (*result)
        m_model->capture(**result);
}

} // namespace vantro
