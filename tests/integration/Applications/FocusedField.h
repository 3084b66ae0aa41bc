#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace vantro::test {

// The field that holds the keyboard focus in an application's active window, as a screen
// reader reads it: the deepest focused object that takes text (EDITABLE, or a terminal).
struct FocusedField {
    QString role; // the bus's role name: "entry", "text", "section", "paragraph", "terminal", …
    QString name;
    QString text; // the Text interface's whole content
    bool secure = false; // a password field
    QString path; // the object's path on the accessibility bus
    // How long the application took to answer one question about the field (its states),
    // asked once more after it was found.
    std::chrono::milliseconds answerTime { 0 };
};

// Read afresh over the accessibility bus (nothing cached); nothing when the application, its
// active window or a focused field cannot be found. Blocking; for test processes.
std::optional<FocusedField> focusedField(qint64 pid);

// Whether the application is among those the accessibility registry lists.
bool joinedAccessibilityBus(qint64 pid);

// What the accessibility bus shows of the application, for a failure's message: whether it is
// there, its windows with their names and whether each is active, and the focused objects of
// the active one with their roles and whether they are shown and take text.
QString describeAccessibility(qint64 pid);

} // namespace vantro::test
