#include "UI/ResultFallbackWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>

namespace vantro {

ResultFallbackWindow::ResultFallbackWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fallback.window"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(windowSize);
}

void ResultFallbackWindow::setContent(std::unique_ptr<QWidget> content)
{
    // The old content may be the sender of the click that led here: retire it after the event.
    if (m_content != nullptr) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content.release();
    if (m_content != nullptr) {
        m_content->setParent(this);
        m_content->move(0, 0);
        m_content->show();
    }
}

void ResultFallbackWindow::mousePressEvent(QMouseEvent* event)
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
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void ResultFallbackWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ResultFallbackWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void ResultFallbackWindow::closeEvent(QCloseEvent* event)
{
    if (onWillClose)
        onWillClose();
    QWidget::closeEvent(event);
}

} // namespace vantro
