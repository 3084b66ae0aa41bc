#pragma once

#include "TargetApplication.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace vantro::test {

class LoopbackPageServer;

// A sign-in form in a real toolkit: a plain field that has the focus ("guarded field") and a
// real password field below it ("secret field"). The test moves the focus to the password
// field, empties both, or has the form take its next Control+V a second late; the form logs
// every change of either field's text, every Control+V it handles and with which field
// focused, and every move. Times are milliseconds on the test's steady clock (the monotonic
// clock), whatever clock the form keeps.
class GuardedForm {
public:
    // A Control+V as the form handled it.
    struct Key {
        QString focus; // the field that had the focus: "guarded", "secret" or "none"
        double sent = 0; // when the X server made the key event
        double handled = 0; // when the form's own handler ran
    };
    struct Log {
        QList<std::pair<double, QString>> guarded; // every text the plain field held, by time
        QList<std::pair<double, QString>> secret; // the same for the password field
        std::optional<double> moved;
        QList<Key> keys;
        std::optional<double> stalledUntil;

        QString guardedNow() const { return guarded.isEmpty() ? QString() : guarded.last().second; }
        bool secretTypedInto() const;
        // When the plain field first held `text`.
        std::optional<double> firstHeld(const QString& text) const;
        // Whether any text the plain field held contained `text`.
        bool everHeld(const QString& text) const;
    };

    virtual ~GuardedForm() = default;
    virtual TargetApplication& application() = 0;
    virtual const char* toolkit() const = 0;
    // Both fields empty, the focus in the plain one and its window active, read so on the
    // accessibility bus; the log starts afresh.
    virtual bool reset() = 0;
    // Moves the focus to the password field; returns at once (the form logs when it did).
    virtual void moveFocus() = 0;
    // The next Control+V keeps the form busy for a second before it pastes.
    virtual bool armStall() = 0;
    // What the form logged since the last reset.
    virtual Log log() const = 0;
    // How shortly before the paste keys a move of the focus may come and still escape any look
    // at the form: the last look answers a few milliseconds before the keys go, and a browser's
    // accessibility tree trails its page by a few more (a sanitized build on a busy machine
    // stretches both).
    virtual double unseenMoveWindow() const = 0;

    // The small GTK 3 program of the tests (guard_window.py), started and settled; nothing when
    // it could not be.
    static std::unique_ptr<GuardedForm> startGtk(const QString& logPath);
    // Chromium on the form's page, served by `server` (which must outlive the form).
    static std::unique_ptr<GuardedForm> startChromium(LoopbackPageServer& server, const QString& profile);
};

// The steady clock's reading in milliseconds.
double steadyNow();

} // namespace vantro::test
