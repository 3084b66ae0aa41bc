/*
 * Hosts one replaceable content widget in a frameless window of fixed size and lets the user drag
 * that window with the left button. A press first offers the move to the window system. If that is
 * refused, it stores the pointer's offset, which move events follow until a release clears it.
 */
#include "UI/DiagnosticReportWindow.h"

#include "UI/HostedContent.h"

#include <QMouseEvent>
#include <QWindow>

namespace vantro {

DiagnosticReportWindow::DiagnosticReportWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("diagnostics.window"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(windowSize);
}

void DiagnosticReportWindow::setContent(std::unique_ptr<QWidget> content)
{
    m_content = replaceHostedContent(this, m_content, std::move(content));
    // A new content never changes the window's size.
    setFixedSize(windowSize);
}

void DiagnosticReportWindow::mousePressEvent(QMouseEvent* event)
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
    // Pressing at global (500, 300) with the frame at (400, 250) stores (100, 50); moving to (520,
    // 310) then puts the frame at (420, 260).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void DiagnosticReportWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Without a stored offset there is no drag of our own to follow, so the event goes to the base
    // class.
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DiagnosticReportWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

} // namespace vantro
