#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

// One prompt of the Secret Service (org.freedesktop.Secret.Prompt) that this process asks the
// service to show, followed from before it is asked for until its Completed signal. The
// service may send that signal before it answers the call that showed the prompt, so the
// outcome is kept for a waiter that comes later.
//
// A prompt that its operation stops waiting for is not left holding the screen where that can
// be done safely, that is where it is `dismissible`:
// - A prompt to make a keyring on gnome-keyring (whose prompter holds the pointer and the
//   keyboard while it is up) is dismissed, but only once it is fully shown: up for
//   `settleTime`, and taken by the desktop's prompter (the name
//   org.gnome.keyring.SystemPrompter held for `prompterMargin`). gnome-keyring, told to drop a
//   prompt while it still hands it to a prompter that is starting, loses track of it: every
//   later prompt then waits unseen. A prompt no prompter has taken cannot be on the screen,
//   and is followed until one has.
// - Every other prompt is left to the user and followed to its end: gnome-keyring 42 aborts
//   when an unlock prompt is dismissed while it is up (its unlock queue asserts), and KeePassXC
//   answers Dismiss but leaves its new-database wizard or unlock dialog up and live (which
//   hold neither pointer nor keyboard), so dismissing it would only hide that it still is.
//
// The log says how each prompt ended, also when that was after its operation had stopped
// waiting; never what the user typed. Main thread only.
class SecretServicePrompt final : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        bool dismissed = true;
        QDBusVariant result;
    };

    // How long a prompt is given to be fully shown before it is dismissed. gnome-keyring's
    // prompter had begun a prompt within 0.3 s of the call, and showed its window within 3 s
    // on two cores kept busy; a prompt asked for late in its operation's wait therefore
    // stays up a little past it.
    static constexpr std::chrono::milliseconds settleTime { 3000 };
    // How long the desktop's prompter must have been running before a prompt is dismissed: it
    // takes a prompt it was handed as soon as it runs, but one that has only just started
    // may still be on its way to it.
    static constexpr std::chrono::milliseconds prompterMargin { 500 };
    // How long a dismissed prompt is given to complete.
    static constexpr std::chrono::milliseconds dismissalAnswerTime { 5000 };

    // Follows the prompt at `path` of the Secret Service on `bus`. `purpose` names what the
    // user is asked to allow ("make a keyring") in the log lines, and must outlive the prompt.
    // `dismissible`: dismissing it closes its dialog, and does so safely.
    SecretServicePrompt(QDBusConnection bus, QDBusObjectPath path, const char* purpose, bool dismissible);
    ~SecretServicePrompt() override;
    SecretServicePrompt(const SecretServicePrompt&) = delete;
    SecretServicePrompt& operator=(const SecretServicePrompt&) = delete;

    // Whether its Completed signal is followed; a prompt that is not must not be asked for.
    bool isFollowed() const { return m_followed; }
    const char* purpose() const { return m_purpose; }
    bool isDismissible() const { return m_dismissible; }
    // Whether it has been asked to go.
    bool wasDismissed() const { return m_dismissed; }
    const std::optional<Outcome>& outcome() const { return m_outcome; }

    // The service has answered the call that asks it to show the prompt.
    void markAsked();
    // Notes whether the desktop's prompter runs now. Its answer never fails: a bus that
    // does not answer counts as no prompter.
    QCoro::Task<> lookForPrompter(std::stop_token token);
    // Wakes whoever waits on changed() (the operation's deadline has come).
    void wake() { Q_EMIT changed(); }

    // The prompt is no longer waited for. A dismissible one is dismissed once it is fully
    // shown, and the outcome it completes with (within dismissalAnswerTime) is returned: the
    // user's answer may have crossed the dismissal. For any other, or one no prompter has
    // taken yet, nothing is done and none is returned. Throws CancellationError when `token`
    // stops first.
    QCoro::Task<std::optional<Outcome>> close(std::stop_token token);

    // Follows `prompt`, which its operation no longer waits for, to its end in the
    // background: dismisses it if it is dismissible (once a prompter has taken it), else waits
    // for the user's answer, and logs how it ended. Keeps the prompt (and its
    // place among the open ones, SecretServicePromptGate) until then, or until `storeStop`
    // stops, when a prompt that may be dismissed already is, without waiting for the answer.
    static void letGo(std::shared_ptr<SecretServicePrompt> prompt, std::stop_token storeStop);

Q_SIGNALS:
    // It completed, or was woken.
    void changed();

private Q_SLOTS:
    void complete(bool dismissed, const QDBusVariant& result);

private:
    // Asks the service to dismiss it; the answer comes as its Completed signal.
    void dismiss();
    bool hasSettled() const;
    // Fully shown: settled, and taken by a prompter that has been running long enough.
    bool mayBeDismissed() const;
    // Logs how it ended, once, after nothing waited for it any more.
    void logLateOutcome() const;

    QDBusConnection m_bus;
    const QDBusObjectPath m_path;
    const char* const m_purpose;
    const bool m_dismissible;
    bool m_followed = false;
    bool m_dismissed = false;
    // Runs from the answer to the call that showed it.
    QElapsedTimer m_asked;
    // Runs from when the desktop's prompter was first seen running.
    QElapsedTimer m_prompterSeen;
    std::optional<Outcome> m_outcome;
};

} // namespace vantro
