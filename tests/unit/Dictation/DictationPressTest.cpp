#include "Dictation/DictationPress.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using DictationPress::Answer;
using DictationPress::Source;
using StateKind = DictationState::Kind;

struct PressCase {
    const char* name;
    StateKind state;
    Answer shortcut;
    // The voice test's button while an insertion dictation runs, and while a voice test runs.
    Answer voiceTestOverInsertion;
    Answer voiceTestOverVoiceTest;
    bool modeMayChange;
};

class DictationPressTest : public ::testing::TestWithParam<PressCase> { };

TEST_P(DictationPressTest, EachStateAnswersEachSourceAndGuardsTheMode)
{
    const PressCase& c = GetParam();
    EXPECT_EQ(DictationPress::answer(Source::shortcut, c.state, false), c.shortcut);
    EXPECT_EQ(DictationPress::answer(Source::shortcut, c.state, true), c.shortcut);
    EXPECT_EQ(DictationPress::answer(Source::voiceTest, c.state, false), c.voiceTestOverInsertion);
    EXPECT_EQ(DictationPress::answer(Source::voiceTest, c.state, true), c.voiceTestOverVoiceTest);
    EXPECT_EQ(DictationPress::allowsModeChange(c.state), c.modeMayChange);
}

// Every state of the engine: at rest a press starts, a listening recording stops (the voice
// test's button only its own), and a dictation on its way in or out ignores presses and
// keeps its mode.
INSTANTIATE_TEST_SUITE_P(AllStates, DictationPressTest,
    ::testing::Values(
        PressCase { "idle", StateKind::idle, Answer::start, Answer::start, Answer::start, true },
        PressCase { "failed", StateKind::failed, Answer::start, Answer::start, Answer::start, true },
        PressCase { "completed", StateKind::completed, Answer::start, Answer::start, Answer::start, true },
        PressCase { "listening", StateKind::listening, Answer::stop, Answer::ignore, Answer::stop, false },
        PressCase { "starting", StateKind::starting, Answer::ignore, Answer::ignore, Answer::ignore, false },
        PressCase {
            "finalizing", StateKind::finalizing, Answer::ignore, Answer::ignore, Answer::ignore, false },
        PressCase {
            "organizing", StateKind::organizing, Answer::ignore, Answer::ignore, Answer::ignore, false },
        PressCase {
            "inserting", StateKind::inserting, Answer::ignore, Answer::ignore, Answer::ignore, false },
        PressCase { "resultFallback", StateKind::resultFallback, Answer::ignore, Answer::ignore,
            Answer::ignore, true },
        PressCase {
            "unavailable", StateKind::unavailable, Answer::ignore, Answer::ignore, Answer::ignore, true }),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
