/*
 * Turns each insertion notice into the fixed word that the log shows for it, through a single
 * stateless switch.
 */
#include "Services/InsertionNotice.h"

namespace vantro {

using namespace Qt::StringLiterals;

QLatin1StringView logText(InsertionNotice notice)
{
    switch (notice) {
    case InsertionNotice::shortcutStillHeld:
        return "shortcut_still_held"_L1;
    case InsertionNotice::keyboardElsewhere:
        return "keyboard_elsewhere"_L1;
    case InsertionNotice::fieldNotFocused:
        return "field_not_focused"_L1;
    case InsertionNotice::fieldHidesText:
        return "field_hides_text"_L1;
    case InsertionNotice::fieldUnanswered:
        return "field_unanswered"_L1;
    case InsertionNotice::clipboardTaken:
        return "clipboard_taken"_L1;
    case InsertionNotice::fetchedElsewhere:
        return "fetched_elsewhere"_L1;
    case InsertionNotice::landingUnseen:
        return "landing_unseen"_L1;
    }
    // A value outside the enumerators still gets a visible word, where rawValue for events would
    // give an empty view.
    return "unknown"_L1;
}

} // namespace vantro
