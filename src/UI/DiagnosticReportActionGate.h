#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace vantro {

// Keeps "Not Now" from running twice: while it runs both buttons are disabled, and they stay
// disabled after it discarded the report (the next state brings a new view with a new gate).
// Main thread.
class DiagnosticReportActionGate final : public QObject {
    Q_OBJECT

public:
    using DiscardAction = std::function<QCoro::Task<bool>()>;

    bool areActionsEnabled() const { return m_areActionsEnabled; }

    // False without calling the action while disabled; otherwise disables at once, awaits the
    // action, enables again when it answered false, and returns its answer.
    QCoro::Task<bool> performDiscard(DiscardAction action);

Q_SIGNALS:
    void actionsEnabledChanged(bool enabled);

private:
    void setEnabled(bool enabled);

    bool m_areActionsEnabled = true;
};

} // namespace vantro
