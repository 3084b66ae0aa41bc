#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Services/InsertionDiagnosticEvent.h"
#include "Services/InsertionNotice.h"

#include <QList>

#include <chrono>
#include <optional>

namespace vantro {

class AccessibilityDesktop;

// The last look at a paste's target, right before its keys, once every wait of the paste is
// over: the check before the paste is a while old by then. The field is asked afresh what it
// is and whether it still holds the focus (a window anchor: whether it is still the active
// window), everything within `bound`: a field that became a password field, that gave the focus
// to another object, that is gone or did not answer in time gets no keys. Whether the keyboard
// itself is still in the field's window is the X server's to say, with the keys (PasteGuard).
//
// A field that lets a look's bound pass without an answer is slow, not gone (a browser merging
// a large page's tree after its renderer stalled was seen silent for over a second): it is
// looked at again, up to `attempts` looks in all (about three seconds). The keys still go only
// right after an answer.
//
// Blocks for its questions: on the desktop's own thread, in a job given to
// AccessibilityDesktop::post().
class LastLookBeforeKeys {
public:
    static constexpr std::chrono::milliseconds bound { 240 };
    static constexpr int attempts = 12;

    struct Verdict {
        bool fit = false;
        QList<InsertionDiagnosticEvent> events;
        std::optional<InsertionNotice> notice;
    };

    // `field` is the object the keys are meant for; `focused` the object that held the focus
    // when the check found the field (the field itself, or an object inside it), none for a
    // window anchor.
    static Verdict look(
        AccessibilityDesktop& desktop, const AccessibleElement& field, const std::optional<AccessibleElement>& focused);

private:
    // One look, within `bound`.
    static Verdict lookOnce(
        AccessibilityDesktop& desktop, const AccessibleElement& field, const std::optional<AccessibleElement>& focused);
};

} // namespace vantro
