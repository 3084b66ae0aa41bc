#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>

namespace vantro::test {

// Stands in for the desktop's password prompter on the test's session bus: the keyring hands
// it an unlock prompt, and it takes it (as the real prompter does at once) but never gets to
// show it, like a prompter busy with another application's prompt. The keyring then waits
// for ever, which is what a store must survive.
class SilentUnlockPrompter final : public QDBusVirtualObject {
    Q_OBJECT

public:
    SilentUnlockPrompter();
    ~SilentUnlockPrompter() override;

    // Whether it holds the prompter's bus name (false when another prompter runs).
    bool isRegistered() const { return m_registered; }
    // How many prompts the keyring has begun.
    int promptsBegun() const { return m_promptsBegun; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    int m_promptsBegun = 0;
};

} // namespace vantro::test
