#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>

namespace vantro::test {

// Stands in for the desktop's password prompter on the test's session bus: the keyring asks
// it to show an unlock prompt, and it accepts and never answers, like a dialog nobody looks
// at. The keyring then waits for ever, which is what a store must survive.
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
