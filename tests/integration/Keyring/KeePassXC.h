#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vantro::test {

// KeePassXC as the session's Secret Service: a database of its own, made with keepassxc-cli with
// its root group exposed to the Secret Service, opened and unlocked with --pw-stdin, on the
// session bus and the X display of the test's desktop (tests/integration/desktop-session --x11).
// Stopped, and its bus name released, when it goes.
//
// Its dialogs are real windows: the test answers them as a user would (xdotool types into the
// dialog and presses Return) or leaves them unanswered.
class KeePassXC {
public:
    struct Settings {
        // "Confirm access": a client must be granted each item it reads or replaces, and sees the
        // others as locked. KeePassXC's own default.
        bool confirmAccess = true;
        // "Unlock before search": a search of a locked database waits for it to be unlocked.
        // KeePassXC's own default.
        bool unlockBeforeSearch = true;
        // Started with its database open and unlocked; otherwise with none open.
        bool openDatabase = true;
    };

    // Window titles (parts of them) of its dialogs.
    static constexpr const char* accessRequest = "Access Request";
    static constexpr const char* unlockDatabase = "Unlock Database";
    static constexpr const char* newDatabase = "Create a new KeePassXC database";

    explicit KeePassXC(Settings settings);
    ~KeePassXC();
    KeePassXC(const KeePassXC&) = delete;
    KeePassXC& operator=(const KeePassXC&) = delete;

    // Empty once it serves the Secret Service (with its database unlocked, when it has one open);
    // otherwise why it does not.
    const QString& failure() const { return m_failure; }

    // Locks the database as any client of the Secret Service may; true once it is locked.
    bool lockDatabase();

    // The titles of its windows on the screen now.
    QStringList windowTitles() const;
    bool showsWindow(const char* title) const;

    // Answers the next window whose title holds `title` once it shows: types `typed` into it
    // (when not empty) and presses Return, which takes its default button ("Allow Selected",
    // "Unlock"). Runs alongside the test; answered() tells whether it has.
    class Answer {
    public:
        // Whether it has answered, waiting for that a little: the operation that showed the
        // dialog may end before xdotool has.
        bool answered() const;

    private:
        friend class KeePassXC;
        std::shared_ptr<QProcess> m_process;
    };
    Answer answer(const char* title, const QString& typed = {});
    // Closes the window whose title holds `title` with Escape, as a user cancels a dialog; true
    // once it has gone.
    bool dismiss(const char* title);

    // Grants every access request from now on, as a user who always clicks "Allow". For the
    // suites that are not about access: KeePassXC 2.7.4 asks even with "confirm access" off
    // when a client replaces an item another client wrote (its own bug, fixed later).
    void grantEveryAccessRequest();
    // How many requests it has granted so.
    int accessRequestsGranted() const { return m_granted; }

    // The entries of its database file, as keepassxc-cli lists them: "title", or "Recycle
    // Bin/title" for a removed one.
    QStringList databaseEntries() const;

    static QString password();

private:
    // sh's arguments for answering the next window titled `title`.
    static QStringList answerArguments(const char* title, const QString& typed);
    void startGranting();

    std::optional<bool> isLocked(const QString& collection);
    QString defaultCollection();

    QTemporaryDir m_directory;
    QString m_database;
    QDBusConnection m_bus;
    QProcess m_process;
    QString m_failure;
    std::vector<std::shared_ptr<QProcess>> m_answers;
    QProcess m_grantor;
    bool m_granting = false;
    int m_granted = 0;
};

} // namespace vantro::test
