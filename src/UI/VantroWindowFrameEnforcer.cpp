/*
 * Turns events of the watched window into queued passes that test and restore its contract. The
 * constructor and attach() install the event filter and schedule a pass; the filter schedules more
 * on events that may mean a drift. enforceNow() does the work and records the position a later
 * pass may need.
 */
#include "UI/VantroWindowFrameEnforcer.h"

#include "UI/Appearance.h"
#include "UI/VantroWindowConfigurator.h"

#include <QEvent>
#include <QWidget>

namespace vantro {

VantroWindowFrameEnforcer::VantroWindowFrameEnforcer(QWidget* window)
    : QObject(window)
{
    Q_ASSERT(window);
    setObjectName(QStringLiteral("vantro.window-frame-enforcer"));
    watch(window);
    // Queued, not run here, so the creator can still connect to passFinished before the first
    // pass.
    scheduleEnforcement();
}

VantroWindowFrameEnforcer* VantroWindowFrameEnforcer::retained(const QWidget* window)
{
    return window ? window->findChild<VantroWindowFrameEnforcer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void VantroWindowFrameEnforcer::attach(QWidget* window)
{
    if (m_window == window) {
        scheduleEnforcement();
        return;
    }
    if (m_window)
        m_window->removeEventFilter(this);
    m_configuredAtLeastOnce = false;
    m_lastPosition.reset();
    // The new window now owns the enforcer: deleting the old one no longer takes it along, and
    // retained() finds it under the new one.
    setParent(window);
    watch(window);
    scheduleEnforcement();
}

void VantroWindowFrameEnforcer::watch(QWidget* window)
{
    m_window = window;
    window->installEventFilter(this);
}

bool VantroWindowFrameEnforcer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        // A new appearance changes the canvas colour the background must have.
        if (event->type() == Appearance::changeEventType()) {
            scheduleEnforcement();
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::PaletteChange:
        case QEvent::MouseTrackingChange:
        case QEvent::UpdateRequest:
        case QEvent::LayoutRequest:
            scheduleEnforcement();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void VantroWindowFrameEnforcer::scheduleEnforcement()
{
    if (m_enforcementScheduled)
        return;
    m_enforcementScheduled = true;
    // A queued call is dropped with the enforcer if it goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass, so that events the pass itself causes, such as a resize,
            // can queue another one to test the result.
            m_enforcementScheduled = false;
            enforceNow();
        },
        Qt::QueuedConnection);
}

void VantroWindowFrameEnforcer::enforceNow()
{
    QWidget* window = m_window;
    if (!window)
        return;
    if (m_configuredAtLeastOnce) {
        if (VantroWindowConfigurator::conforms(window)) {
            // Recording the place here too is what lets a window the user moved keep it.
            m_lastPosition = window->pos();
            Q_EMIT passFinished(false, false);
            return;
        }
        // Read before applyContract(), which clears both states. With (100, 80) recorded, a window
        // maximised to (0, 0) goes back to (100, 80).
        const bool leftNormalState = window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        VantroWindowConfigurator::applyContract(window);
        if (leftNormalState && m_lastPosition)
            window->move(*m_lastPosition);
        m_lastPosition = window->pos();
        Q_EMIT passFinished(true, false);
        return;
    }
    m_configuredAtLeastOnce = true;
    VantroWindowConfigurator::applyContract(window);
    window->raise();
    window->activateWindow();
    m_lastPosition = window->pos();
    Q_EMIT passFinished(true, true);
}

} // namespace vantro
