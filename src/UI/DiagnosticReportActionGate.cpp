/*
 * Closes the gate before awaiting the discard and reopens it unless the discard succeeded; a
 * thrown exception counts as not discarded.
 */
#include "UI/DiagnosticReportActionGate.h"

#include <QPointer>

namespace vantro {

void DiagnosticReportActionGate::setEnabled(bool enabled)
{
    m_areActionsEnabled = enabled;
    Q_EMIT actionsEnabledChanged(enabled);
}

QCoro::Task<bool> DiagnosticReportActionGate::performDiscard(DiscardAction action)
{
    if (!m_areActionsEnabled || !action)
        co_return false;
    setEnabled(false);
    // The gate can be destroyed during the await, so afterwards it is reached through this
    // pointer.
    const QPointer<DiagnosticReportActionGate> self(this);
    bool discarded = false;
    try {
        discarded = co_await action();
    } catch (...) {
        discarded = false;
    }
    if (self && !discarded)
        setEnabled(true);
    co_return discarded;
}

} // namespace vantro
