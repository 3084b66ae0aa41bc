#include "UI/SheetWindow.h"

#include "UI/WindowDimming.h"
#include "UI/WindowShape.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWindow>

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
    show();
    raise();
    activateWindow();
}

void SheetWindow::dismiss()
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    // The keyboard was the sheet's: it goes back to the window under it, however the sheet
    // goes (a click, Escape, or the host closing it by itself). Left to the window manager, a
    // sheet unmapped without a click can leave the main window called active while no window
    // of ours has the focus, so that its keys (Ctrl+Q) reach nothing until the next click.
    // Asked, not awaited: the window manager answers with the focus event.
    const QWindow* focused = QGuiApplication::focusWindow();
    const bool hadKeyboard = focused && focused == windowHandle();
    hide();
    deleteLater();
    QWidget* under = parentWidget() ? parentWidget()->window() : nullptr;
    if (hadKeyboard && under && under->isVisible())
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
