#pragma once

#include "FocusedField.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vantro::test {

// A desktop application nobody here wrote (a browser, an editor, a terminal, an office suite),
// started once for a test as a person starts it, with the switches that make it show its
// accessibility tree. It runs in a process group of its own, so the helpers it spawns (a
// browser's renderers, the office suite's real binary behind its launcher script) end with it;
// a server the session bus started for it is stopped by its process.
class TargetApplication {
public:
    struct Launch {
        QString program;
        QStringList arguments;
        // Added to the test's own environment.
        QProcessEnvironment environment;
        // The title of its main window, as a regular expression.
        QString windowTitle;
        // The program only asks the session bus to start the server that shows the window (and
        // may exit then). The bus starts the server with the environment the program gets, as
        // a desktop session's bus has the session's, and the server ends with the application.
        bool serverStartedByTheBus = false;
    };

    explicit TargetApplication(Launch launch);
    ~TargetApplication();
    TargetApplication(const TargetApplication&) = delete;
    TargetApplication& operator=(const TargetApplication&) = delete;

    // Starts it and waits for its window; false (with the reason in error()) when none came
    // within `bound`.
    bool start(std::chrono::milliseconds bound);
    const QString& error() const { return m_error; }
    // The process that owns the window (the real binary, not a launcher script before it).
    qint64 windowProcess() const { return m_windowProcess; }
    const QByteArray& window() const { return m_window; }

    // Gives its window the keyboard focus.
    bool activate();
    // Whether its window is the active one now.
    bool isActive() const;
    std::optional<FocusedField> focusedField() const { return test::focusedField(m_windowProcess); }
    // Until its focused field reads the same `reads` times in a row, each time answered within
    // `promptly`: an application that has just started lays out, loads and moves its focus for
    // a while, and one that cannot answer a question about its field within the capture's own
    // look-up bound is rightly given up on by the capture (each read is a walk of its window,
    // so on a loaded machine this takes longer, not a different course).
    bool waitUntilSettled(std::chrono::milliseconds bound, std::chrono::milliseconds promptly, int reads = 3);
    // Until its focused field satisfies `condition` (the last field read goes to `last`).
    bool waitForField(const std::function<bool(const FocusedField&)>& condition,
        std::chrono::milliseconds bound, std::optional<FocusedField>* last = nullptr) const;

private:
    void stop();
    // Stops the server the bus started for it, if any.
    void stopServer();

    Launch m_launch;
    QProcess m_process;
    QByteArray m_window;
    qint64 m_windowProcess = 0;
    QString m_error;
};

} // namespace vantro::test
