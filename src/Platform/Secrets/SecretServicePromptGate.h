#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>
#include <vector>

namespace vantro {

class SecretServicePrompt;

// The prompts this process has open with the Secret Service over one bus connection, shared by
// every secret store on it, so that no new prompt is asked for while one of ours is still up:
// gnome-keyring's prompter would queue the new one unseen behind the old, and KeePassXC would
// stack a second dialog (a second new-database wizard) on the first. An operation that needs
// a prompt waits for the earlier one's answer first, which may also have made what it needed.
//
// A prompt counts as open from the call that asks for it until it has completed or nobody
// holds it any more (its operation and, after that, its follower, SecretServicePrompt::letGo).
// Main thread only.
class SecretServicePromptGate final : public QObject {
    Q_OBJECT

public:
    // The gate of the connection named `connectionName` (QDBusConnection::name()), made on
    // first use and kept while a store holds it.
    static std::shared_ptr<SecretServicePromptGate> forConnection(const QString& connectionName);

    SecretServicePromptGate() = default;
    SecretServicePromptGate(const SecretServicePromptGate&) = delete;
    SecretServicePromptGate& operator=(const SecretServicePromptGate&) = delete;

    // Counts `prompt` as open until it completes or goes.
    void open(const std::shared_ptr<SecretServicePrompt>& prompt);
    // What an open prompt asks the user to allow ("make a keyring"); null when none is open.
    const char* openPurpose() const;
    // Returns once no prompt is open; throws CancellationError when `token` stops first.
    QCoro::Task<> untilNoneOpen(std::stop_token token);

Q_SIGNALS:
    // A prompt completed or went.
    void changed();

private:
    std::vector<std::weak_ptr<SecretServicePrompt>> m_prompts;
};

} // namespace vantro
