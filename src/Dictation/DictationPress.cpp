/*
 * Answers two questions from the arguments alone, keeping no state of its own.
 */
#include "Dictation/DictationPress.h"

namespace vantro::DictationPress {

using StateKind = DictationState::Kind;

Answer answer(Source source, StateKind state, bool listeningToVoiceTest)
{
    switch (state) {
    case StateKind::listening:
        // A voice test press during a shortcut recording fails both conditions and is ignored.
        return source == Source::shortcut || listeningToVoiceTest ? Answer::stop : Answer::ignore;
    case StateKind::idle:
    case StateKind::failed:
    case StateKind::completed:
        return Answer::start;
    default:
        return Answer::ignore;
    }
}

bool allowsModeChange(StateKind state)
{
    switch (state) {
    case StateKind::starting:
    case StateKind::listening:
    case StateKind::finalizing:
    case StateKind::organizing:
    case StateKind::inserting:
        return false;
    // A state not listed above permits the change, whereas answer() ignores presses in unlisted
    // states.
    default:
        return true;
    }
}

} // namespace vantro::DictationPress
