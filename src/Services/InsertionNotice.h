#pragma once

#include <QLatin1StringView>

namespace vantro {

// What the closed vocabulary of insertion events does not tell but a reader of the log needs
// to: why a paste's keys were held back, and what followed the keys. Content-free, like the
// events; each is written as "paste=<text>".
enum class InsertionNotice {
    // The dictation shortcut's keys were still down when the wait for them ended: nothing was
    // typed, which is no fault of the paste.
    shortcutStillHeld,
    // The last look before the keys: the keyboard focus was in another window than the one
    // the check found the field in.
    keyboardElsewhere,
    // The field no longer held the focus (a window: was no longer the active one).
    fieldNotFocused,
    // The field had become a password field.
    fieldHidesText,
    // The field was gone, or did not answer in time.
    fieldUnanswered,
    // Someone else had taken the clipboard before the keys.
    clipboardTaken,
    // A process outside the target application fetched the text after the keys: they may
    // have met another window.
    fetchedElsewhere,
    // The target fetched the text but did not show it arriving in the field within the wait
    // for it; the user's clipboard went back then.
    landingUnseen,
};

// "shortcut_still_held", "keyboard_elsewhere", and so on.
QLatin1StringView logText(InsertionNotice notice);

} // namespace vantro
