#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <chrono>

namespace vantro::test {

// A GTK application nobody here wrote, with one text field: `yad --entry` under a title of
// the test's choosing. It serves as the target a dictation writes into, or as the other
// application the focus moves to.
class EntryApplication {
public:
    explicit EntryApplication(QString title);
    ~EntryApplication();

    // Starts it and waits for its window; false (with the reason in error()) when it does
    // not appear within `bound` (a first GTK start in a fresh home builds the font cache,
    // which on a loaded machine took over 10 s, and once over 30 s beside a busy test run).
    bool start(std::chrono::milliseconds bound = std::chrono::seconds(60));
    const QString& error() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }
    const QByteArray& window() const { return m_window; }

    // Gives it the keyboard focus and waits until the window manager reports it active.
    bool activate();
    // Whether its window holds the keyboard focus now.
    bool hasFocus() const;
    // What its field holds now, as the accessibility bus reports it.
    QString text() const;
    // Confirms the field (Return) and returns what the application printed for it: the
    // field's whole content. The application has ended afterwards.
    QString finish();

private:
    QString m_title;
    QProcess m_process;
    QByteArray m_window;
    QString m_error;
};

// The window that holds the keyboard focus now (xdotool's decimal id).
QByteArray focusedWindow();

} // namespace vantro::test
