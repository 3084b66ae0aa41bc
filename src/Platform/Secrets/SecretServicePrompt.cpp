#include "Platform/Secrets/SecretServicePrompt.h"

#include "Platform/Secrets/SecretServiceLog.h"
#include "Platform/Secrets/SecretServiceNames.h"
#include "Support/Attempt.h"
#include "Support/AwaitSignal.h"
#include "Support/Spawn.h"
#include "Support/Task.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <algorithm>

namespace vantro {

namespace {

const QString completedSignal = QStringLiteral("Completed");
// The name under which gnome-keyring reaches the desktop's prompter (gcr's, or GNOME Shell's).
const QString prompterName = QStringLiteral("org.gnome.keyring.SystemPrompter");
constexpr int prompterLookupTimeoutMilliseconds = 5000;
// How often a follower looks for a prompter that has not taken its prompt yet, and for how long.
constexpr std::chrono::milliseconds prompterPoll { 500 };
constexpr std::chrono::minutes prompterPatience { 2 };

// Waits until `prompt` has completed or, with a `bound`, until that has passed.
QCoro::Task<> untilCompleted(
    SecretServicePrompt& prompt, std::optional<std::chrono::milliseconds> bound, std::stop_token token)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool expired = false;
    if (bound) {
        QObject::connect(&timer, &QTimer::timeout, &prompt, [&expired, &prompt] {
            expired = true;
            prompt.wake();
        });
        timer.start(*bound);
    }
    while (!prompt.outcome() && !expired)
        co_await awaitSignal(&prompt, &SecretServicePrompt::changed, token);
}

// Until its end: dismissed if it may be (once a prompter has taken it), else answered by the
// user.
QCoro::Task<> followToItsEnd(SecretServicePrompt& prompt, std::stop_token token)
{
    if (prompt.isDismissible()) {
        QElapsedTimer patience;
        patience.start();
        for (;;) {
            QCoro::Task<std::optional<SecretServicePrompt::Outcome>> closing = prompt.close(token);
            // Ended, or dismissed without an answer: nothing more will come of it.
            if (co_await closing || prompt.outcome() || prompt.wasDismissed())
                co_return;
            if (std::chrono::milliseconds(patience.elapsed()) >= prompterPatience)
                break;
            co_await untilCompleted(prompt, prompterPoll, token);
            if (prompt.outcome())
                co_return;
        }
    }
    co_await untilCompleted(prompt, std::nullopt, token);
}

} // namespace

SecretServicePrompt::SecretServicePrompt(
    QDBusConnection bus, QDBusObjectPath path, const char* purpose, bool dismissible)
    : m_bus(std::move(bus))
    , m_path(std::move(path))
    , m_purpose(purpose)
    , m_dismissible(dismissible)
{
    // Followed before it is asked for, so that its answer cannot slip by.
    m_followed = m_bus.connect(secretServiceName, m_path.path(), secretPromptInterface, completedSignal, this,
        SLOT(complete(bool, QDBusVariant)));
}

SecretServicePrompt::~SecretServicePrompt()
{
    if (m_followed) {
        m_bus.disconnect(secretServiceName, m_path.path(), secretPromptInterface, completedSignal, this,
            SLOT(complete(bool, QDBusVariant)));
    }
}

void SecretServicePrompt::markAsked()
{
    if (!m_asked.isValid())
        m_asked.start();
}

void SecretServicePrompt::complete(bool dismissed, const QDBusVariant& result)
{
    if (m_outcome)
        return;
    m_outcome = Outcome { dismissed, result };
    Q_EMIT changed();
}

bool SecretServicePrompt::hasSettled() const
{
    return m_asked.isValid() && std::chrono::milliseconds(m_asked.elapsed()) >= settleTime;
}

bool SecretServicePrompt::mayBeDismissed() const
{
    return hasSettled() && m_prompterSeen.isValid()
        && std::chrono::milliseconds(m_prompterSeen.elapsed()) >= prompterMargin;
}

QCoro::Task<> SecretServicePrompt::lookForPrompter(std::stop_token token)
{
    if (m_prompterSeen.isValid())
        co_return;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    ask << prompterName;
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(ask, prompterLookupTimeoutMilliseconds));
    if (!watcher.isFinished())
        co_await awaitSignal(&watcher, &QDBusPendingCallWatcher::finished, token);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("b")
        && reply.arguments().at(0).toBool() && !m_prompterSeen.isValid())
        m_prompterSeen.start();
}

void SecretServicePrompt::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    QDBusMessage dismissal
        = QDBusMessage::createMethodCall(
            secretServiceName, m_path.path(), secretPromptInterface, QStringLiteral("Dismiss"));
    dismissal.setAutoStartService(false);
    // The answer that counts is the prompt's Completed signal.
    m_bus.send(dismissal);
}

QCoro::Task<std::optional<SecretServicePrompt::Outcome>> SecretServicePrompt::close(std::stop_token token)
{
    if (!m_outcome && m_dismissible) {
        // A call to show it that was not answered still shows it: it counts from now.
        markAsked();
        co_await lookForPrompter(token);
        // The user may still answer it meanwhile.
        while (!m_outcome && m_prompterSeen.isValid() && !mayBeDismissed()) {
            const auto settled = settleTime - std::chrono::milliseconds(m_asked.elapsed());
            const auto taken = prompterMargin - std::chrono::milliseconds(m_prompterSeen.elapsed());
            co_await untilCompleted(*this, std::max(settled, taken), token);
        }
        if (!m_outcome && mayBeDismissed()) {
            dismiss();
            co_await untilCompleted(*this, dismissalAnswerTime, token);
        }
    }
    const std::optional<Outcome> outcome = m_outcome;
    co_return outcome;
}

void SecretServicePrompt::letGo(std::shared_ptr<SecretServicePrompt> prompt, std::stop_token storeStop)
{
    spawn([prompt = std::move(prompt), storeStop](std::stop_token) -> QCoro::Task<> {
        if (!prompt->m_outcome) {
            QCoro::Task<Attempt<void>> following = attempt(followToItsEnd(*prompt, storeStop));
            const Attempt<void> followed = co_await std::move(following);
            // The store is going: a prompt the service would close is not left on the screen
            // (one still opening is left, rather than wedge the prompter).
            if (followed.failed() && !prompt->m_outcome && prompt->m_dismissible && prompt->mayBeDismissed())
                prompt->dismiss();
        }
        prompt->logLateOutcome();
    });
}

void SecretServicePrompt::logLateOutcome() const
{
    if (!m_outcome && m_dismissed)
        qCInfo(secretServiceLog, "the prompt to %s did not complete when it was dismissed", m_purpose);
    else if (!m_outcome)
        qCInfo(secretServiceLog, "the prompt to %s was still open when the secret store closed", m_purpose);
    else if (!m_outcome->dismissed)
        qCInfo(secretServiceLog, "the user accepted the prompt to %s after its wait had ended", m_purpose);
    else if (m_dismissed)
        qCInfo(secretServiceLog, "the prompt to %s was dismissed: its wait had ended", m_purpose);
    else
        qCInfo(secretServiceLog, "the user declined the prompt to %s after its wait had ended", m_purpose);
}

} // namespace vantro
