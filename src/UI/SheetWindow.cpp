#include "UI/SheetWindow.h"

#include "UI/WindowDimming.h"
#include "UI/WindowShape.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWindow>

#include <utility>

namespace vantro {

SheetWindow::SheetWindow(QWidget* mainWindow, QWidget* content, std::function<void()> dismissRequested)
    : QDialog(mainWindow, Qt::Dialog | Qt::FramelessWindowHint)
    , m_content(content)
    , m_dismissRequested(std::move(dismissRequested))
{
    setWindowModality(Qt::WindowModal);
    // The content draws its own rounded card: outside it the window shows what lies behind
    // (translucent with a compositor, cut to the card's shape without one) rather than its
    // own light background.
    setAttribute(Qt::WA_TranslucentBackground);
    m_content->setParent(this);
    m_content->move(0, 0);
    setFixedSize(m_content->size());
    m_content->show();
    WindowShape::follow(this);
    WindowDimming::follow(this);
}

void SheetWindow::present()
{
    // A content that settled its size after construction (About's card follows its text).
    setFixedSize(m_content->size());
    if (QWidget* main = parentWidget()) {
        const QRect frame = main->geometry();
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
    }
    // Whether a window of ours has the keyboard. Not the application state: Qt leaves it
    // "active" for good when a window of ours that had the keyboard is destroyed while the
    // keyboard goes to another application.
    if (QGuiApplication::focusWindow()) {
        // Opened where the user works: the sheet takes the keyboard, as a sheet does.
        show();
        raise();
        activateWindow();
        return;
    }
    // A sheet never takes the keyboard from another application. One that comes while the
    // user works elsewhere (the microphone went while they typed in an editor) is shown over
    // the main window without activating itself or the main window, and its place in the
    // stacking is left to the window manager (above the main window, not above the window in
    // use). It is shown without modality meanwhile: Qt asks the window manager to activate
    // every modal window it maps, and openbox grants that as soon as the user pauses for half a
    // second. The main window takes no input from the user without becoming active first, and
    // that is when the sheet becomes modal (becomeModal()).
    setWindowModality(Qt::NonModal);
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        m_awaitingModality = true;
        main->installEventFilter(this);
    }
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

bool SheetWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The main window becomes active (a click on it, or the desktop's window switcher) while
    // the sheet still waits for its modality. Handled here, before the input that activated
    // the window: the click that brought it forward reaches a window the sheet blocks.
    if (m_awaitingModality && event->type() == QEvent::WindowActivate && parentWidget()
        && watched == parentWidget()->window())
        becomeModal();
    return QDialog::eventFilter(watched, event);
}

void SheetWindow::stopAwaitingModality()
{
    if (!std::exchange(m_awaitingModality, false))
        return;
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr)
        main->removeEventFilter(this);
}

void SheetWindow::becomeModal()
{
    stopAwaitingModality();
    if (m_dismissing || !isVisible())
        return;
    // Modality takes effect when a window is shown: the sheet is shown again, modal, and takes
    // the keyboard from the main window the user has just turned to.
    hide();
    setWindowModality(Qt::WindowModal);
    show();
    raise();
    activateWindow();
}

void SheetWindow::dismiss()
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    // Whether the user turned to the main window while the sheet was up; if not, the sheet came
    // while they worked elsewhere and they handled it from the sheet itself, if at all.
    const bool turnedToTheMainWindow = !m_awaitingModality;
    stopAwaitingModality();
    // The keyboard was the sheet's: it goes back to the window under it, however the sheet
    // goes (a click, Escape, or the host closing it by itself). Left to the window manager, a
    // sheet unmapped without a click can leave the main window called active while no window
    // of ours has the focus, so that its keys (Ctrl+Q) reach nothing until the next click.
    // Asked, not awaited: the window manager answers with the focus event. A sheet that came
    // while the user worked in another application, and that they answered with a click on it
    // without turning to the main window, leaves the keyboard to the window manager, which
    // gives it back to the window they came from.
    const QWindow* focused = QGuiApplication::focusWindow();
    const bool hadKeyboard = focused && focused == windowHandle();
    hide();
    deleteLater();
    QWidget* under = parentWidget() ? parentWidget()->window() : nullptr;
    if (hadKeyboard && turnedToTheMainWindow && under && under->isVisible())
        under->activateWindow();
}

void SheetWindow::reject()
{
    if (m_dismissRequested)
        m_dismissRequested();
    else
        dismiss();
}

void SheetWindow::closeEvent(QCloseEvent* event)
{
    if (m_dismissing) {
        event->accept();
        return;
    }
    event->ignore();
    reject();
}

} // namespace vantro
