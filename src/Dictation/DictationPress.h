#pragma once

#include "Domain/DictationState.h"

namespace vantro {

// What a press does in each state of the engine: of the shortcut, which dictates into the
// focused application, or of the voice test's button. A press starts a dictation from a
// state at rest, stops a recording that listens, and is ignored while a dictation is being
// started or its text processed. The voice test's button stops only a voice test; the
// shortcut stops either.
namespace DictationPress {

enum class Source {
    shortcut,
    voiceTest,
};

enum class Answer {
    start,
    stop,
    ignore,
};

// `listeningToVoiceTest`: the recording that runs is a voice test.
Answer answer(Source source, DictationState::Kind state, bool listeningToVoiceTest);

// Whether the mode may change in `state`: not while a dictation is being started, records
// or its text is being processed, so one dictation runs in one mode.
bool allowsModeChange(DictationState::Kind state);

} // namespace DictationPress

} // namespace vantro
