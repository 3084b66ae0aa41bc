/*
 * Hands the window this widget lies in to a frame enforcer each time the widget gets a new parent
 * or is shown, reusing an enforcer the window already has.
 */
#include "UI/VantroWindowAttachment.h"

#include "UI/VantroWindowFrameEnforcer.h"

#include <QEvent>

namespace vantro {

VantroWindowAttachment::VantroWindowAttachment(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vantro.window-attachment"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    attachToCurrentWindow();
}

bool VantroWindowAttachment::event(QEvent* event)
{
    // Show also catches an ancestor moved to another window, which sends this widget no
    // ParentChange.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        attachToCurrentWindow();
    return QWidget::event(event);
}

void VantroWindowAttachment::attachToCurrentWindow()
{
    // Without a parent, window() is this widget itself, and the contract would be put on it.
    if (!parentWidget())
        return;
    QWidget* window = this->window();
    if (m_enforcer)
        m_enforcer->attach(window);
    else if (VantroWindowFrameEnforcer* existing = VantroWindowFrameEnforcer::retained(window))
        (m_enforcer = existing)->attach(window);
    else
        m_enforcer = new VantroWindowFrameEnforcer(window);
    m_attachedWindow = window;
}

} // namespace vantro
