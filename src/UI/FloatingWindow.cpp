/*
 * Sets up a frameless tool window that stays on top, swaps its hosted content, centres it on a
 * screen and lets the user drag it. A left press first offers the move to the window system; if
 * that is refused, m_dragOffset carries the drag from press through move to release.
 */
#include "UI/FloatingWindow.h"

#include "Platform/Display/X11FocusedScreenLocator.h"
#include "UI/HostedContent.h"
#include "UI/WindowShape.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>

namespace vantro {

FloatingWindow::FloatingWindow(QSize size, const QString& objectName, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size);
    WindowShape::follow(this);
}

void FloatingWindow::setContent(std::unique_ptr<QWidget> content)
{
    // The raw pointer kept here is also what the next call hands over for removal, so it must
    // follow each swap.
    m_content = replaceHostedContent(this, m_content, std::move(content));
}

void FloatingWindow::setScreenLocator(std::shared_ptr<const FocusedScreenLocating> screens)
{
    m_screens = std::move(screens);
}

void FloatingWindow::centreOnFocusedScreen()
{
    const std::optional<QRect> screen
        = m_screens ? m_screens->availableGeometry() : X11FocusedScreenLocator().availableGeometry();
    // Without a known screen the window stays where it is.
    if (!screen)
        return;
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->center());
    move(frame.topLeft());
}

void FloatingWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window manager moves the window when it can; otherwise follow the pointer here.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    // The distance from the window's corner to the pointer stays fixed during the drag. A press at
    // (500, 300) on a window at (420, 260) stores (80, 40); moving to (510, 300) puts the window
    // at (430, 260).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void FloatingWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void FloatingWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // An empty offset marks that no drag is running, so later moves go to the base class.
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void FloatingWindow::closeEvent(QCloseEvent* event)
{
    // The callback runs before the base class handles the event, while the window has not yet been
    // closed.
    if (onWillClose)
        onWillClose();
    QWidget::closeEvent(event);
}

} // namespace vantro
