#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace vantro::test {

// gnome-keyring as a desktop without a login keyring has it: started on the test's session bus
// without a password, so it has no default collection until a client asks for one, and it asks
// the user through its own prompter (gcr-prompter, started by the bus on the test's X server:
// tests/integration/desktop-session --x11). Stopped, and its bus name released, when it goes.
class BareGnomeKeyring {
public:
    // The password the test gives a keyring it makes.
    static QString password();

    BareGnomeKeyring();
    ~BareGnomeKeyring();
    BareGnomeKeyring(const BareGnomeKeyring&) = delete;
    BareGnomeKeyring& operator=(const BareGnomeKeyring&) = delete;

    // Empty once it serves the Secret Service; otherwise why it does not.
    const QString& failure() const { return m_failure; }

    // The collection behind the "default" alias, empty while there is none.
    QString defaultCollection() const;
    // How many keyrings it holds besides its session keyring (which lives in memory only).
    int keyringCount() const;
    // Whether a prompt of its prompter is on the screen now.
    static bool showsPrompt();

    // How many prompts of its prompter are on the screen now.
    static int promptsOnScreen();

    // Answers the next prompt once it shows, as a user would, alongside the test: `make` types
    // the new keyring's password twice and continues; otherwise presses Escape, which cancels
    // it. With `confirmAfter`, the first prompt's Return comes that long after it showed, and
    // only while it is still up; gone by then, the next prompt is answered at once.
    // answered() tells whether it has and the prompt has gone.
    class Answer {
    public:
        bool answered() const;

    private:
        friend class BareGnomeKeyring;
        std::shared_ptr<QProcess> m_process;
    };
    enum class Reply { make, cancel };
    static Answer answer(Reply reply, std::chrono::milliseconds confirmAfter = std::chrono::milliseconds(0));

private:
    QTemporaryDir m_data;
    QDBusConnection m_bus;
    QProcess m_daemon;
    QString m_failure;
};

} // namespace vantro::test
