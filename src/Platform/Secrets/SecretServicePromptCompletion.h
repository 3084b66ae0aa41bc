#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace vantro {

// Receives a Secret Service prompt's Completed signal. The service may send it before it
// answers the call that showed the prompt, so the outcome is kept for a waiter that comes
// later, besides being emitted.
class SecretServicePromptCompletion : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        bool dismissed = true;
        QDBusVariant result;
    };

    const std::optional<Outcome>& outcome() const { return m_outcome; }

Q_SIGNALS:
    void completed();

public Q_SLOTS:
    void complete(bool dismissed, const QDBusVariant& result)
    {
        if (m_outcome)
            return;
        m_outcome = Outcome { dismissed, result };
        Q_EMIT completed();
    }

private:
    std::optional<Outcome> m_outcome;
};

} // namespace vantro
