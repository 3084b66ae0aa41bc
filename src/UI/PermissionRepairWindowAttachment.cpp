#include "UI/PermissionRepairWindowAttachment.h"

#include <QEvent>

namespace vantro {

PermissionRepairWindowAttachment::PermissionRepairWindowAttachment(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("permission-repair.window-attachment"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    applyWindowSettings();
}

bool PermissionRepairWindowAttachment::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        applyWindowSettings();
    return QWidget::event(event);
}

void PermissionRepairWindowAttachment::applyWindowSettings()
{
    if (!parentWidget())
        return;
    QWidget* window = this->window();
    window->setWindowTitle(QString());
    // Changing the flags of a shown window hides it again; a window already on screen keeps
    // the flags it was shown with (set on its first landing, before it was shown).
    if (!window->isVisible() && !(window->windowFlags() & Qt::FramelessWindowHint))
        window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setFixedSize(contentSize);
}

} // namespace vantro
