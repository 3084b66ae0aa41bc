/*
 * Runs the reducer over every pairing of sample states and sample events and compares each result
 * with a hand-written transition table. The table is keyed by state kind and event name, so the
 * names given to the samples and those in the table must match exactly. A pair without a row must
 * come back unhandled, with the state unchanged and no effects. Separate tests check that a
 * session is torn down exactly once, follow one transcript through several steps, and probe which
 * texts count as blank.
 */
#include "Domain/DictationStateReducer.h"

#include "support/DictationPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace vantro {
namespace {

using SK = DictationState::Kind;
using EK = DictationEvent::Kind;
using Effects = std::vector<DictationEffect>;

// One sample of every state; states with a payload carry a recognisable one.
std::vector<DictationState> sampleStates()
{
    // The payloads differ from those in the sample events, \"P\" here against \"Q\", \"X\" and
    // \"Y\" there, so a result shows whether its text came from the state or from the event.
    return {
        DictationState::unavailable(DictationAvailability::sessionExpired),
        DictationState::listening({ QStringLiteral("P") }),
        DictationState::finalizing({ QStringLiteral("P") }),
        DictationState::inserting(QStringLiteral("T")),
        DictationState::resultFallback(QStringLiteral("T")),
        DictationState::failed(DictationFailure::finalTimeout),
        DictationState::idle(),
        DictationState::starting(),
        DictationState::organizing(),
        DictationState::completed(),
    };
}

struct NamedEvent {
    // Half of the lookup key into the transition table. It also tells apart events of one kind
    // with different payloads, such as \"final( a )\" and \"final(blank)\".
    std::string name;
    DictationEvent event;
};

// Every event case; events whose handling depends on their text come with a text that
// passes the trimming rule and one that does not.
std::vector<NamedEvent> sampleEvents()
{
    std::vector<NamedEvent> events {
        { "availabilityLost", DictationEvent::availabilityLost(DictationAvailability::accountDisabled) },
        { "start(smart)", DictationEvent::start(DictationMode::smart) },
        { "start(verbatim)", DictationEvent::start(DictationMode::verbatim) },
        { "partial(Q)", DictationEvent::partialTranscript({ QStringLiteral("Q") }) },
        { "partial()", DictationEvent::partialTranscript({}) },
        { "final( a )", DictationEvent::finalTranscript(QStringLiteral(" a ")) },
        { "final(blank)", DictationEvent::finalTranscript(QStringLiteral(" \n\t ")) },
        { "prepared(X)", DictationEvent::finalPrepared(QStringLiteral("X")) },
        { "prepared( )", DictationEvent::finalPrepared(QStringLiteral(" ")) },
        { "fallback(Y)", DictationEvent::finalPreparedWithFallback(QStringLiteral("Y")) },
        { "fallback(ideographic space)", DictationEvent::finalPreparedWithFallback(QStringLiteral("\u3000")) },
        { "sessionFailed", DictationEvent::sessionFailed(DictationFailure::serviceUnavailable) },
        { "becameUnavailable", DictationEvent::becameUnavailable(DictationAvailability::sessionReplaced) },
    };
    // These kinds carry no payload. Their names come from debugName, so renaming one there also
    // means changing the matching table keys.
    for (EK kind : { EK::becameAvailable, EK::targetCaptured, EK::targetUnavailable, EK::targetBlocked,
             EK::sessionStarted, EK::stopRequested, EK::maximumDurationReached, EK::organizingStarted,
             EK::insertionSucceeded, EK::insertionFailed, EK::insertionRetried, EK::cancelRequested,
             EK::fallbackDismissed, EK::authenticationLost, EK::terminationRequested })
        events.push_back({ debugName(kind), DictationEvent::plain(kind) });
    return events;
}

struct Expected {
    DictationState state;
    // Compared as a vector, so order and number matter as well as content.
    Effects effects;
};

// The transition table, written out pair by pair. Anything not listed is unhandled.
std::map<std::pair<SK, std::string>, Expected> transitionTable()
{
    const auto cancel = Effects { DictationEffect::cancelSession() };
    const auto release = Effects { DictationEffect::releaseSession() };
    const auto accountDisabled = DictationState::unavailable(DictationAvailability::accountDisabled);
    const auto sessionReplaced = DictationState::unavailable(DictationAvailability::sessionReplaced);
    const auto authRequired = DictationState::unavailable(DictationAvailability::authenticationRequired);
    const auto idle = DictationState::idle();

    std::map<std::pair<SK, std::string>, Expected> table;
    // The states in which a session is under way or its result still waits to be delivered.
    // Leaving this group must tear the session down; the later teardown test keeps its own copy of
    // this list, and the two have to change together.
    const SK active[] = { SK::starting, SK::listening, SK::finalizing, SK::organizing, SK::inserting,
        SK::resultFallback };
    for (SK s : active) {
        table[{ s, "availabilityLost" }] = { accountDisabled, cancel };
        table[{ s, "becameUnavailable" }] = { sessionReplaced, cancel };
        table[{ s, "authenticationLost" }] = { authRequired, cancel };
        table[{ s, "terminationRequested" }] = { idle, cancel };
    }
    // Inserting and resultFallback are left out on purpose: with no row there, a late session
    // failure or a cancel request must be ignored once there is a text to deliver.
    for (SK s : { SK::starting, SK::listening, SK::finalizing, SK::organizing }) {
        table[{ s, "sessionFailed" }] = { DictationState::failed(DictationFailure::serviceUnavailable), cancel };
        table[{ s, "cancelRequested" }] = { idle, cancel };
    }
    // No session is running in these states, so losing availability only changes the state and has
    // no effects. There is no row for terminationRequested, which is therefore unhandled here.
    for (SK s : { SK::idle, SK::failed, SK::completed }) {
        table[{ s, "start(smart)" }] = { DictationState::starting(), { DictationEffect::captureTarget() } };
        table[{ s, "start(verbatim)" }] = { DictationState::starting(), { DictationEffect::captureTarget() } };
        table[{ s, "availabilityLost" }] = { accountDisabled, {} };
        table[{ s, "becameUnavailable" }] = { sessionReplaced, {} };
        table[{ s, "authenticationLost" }] = { authRequired, {} };
    }
    table[{ SK::failed, "fallbackDismissed" }] = { idle, {} };
    table[{ SK::completed, "fallbackDismissed" }] = { idle, {} };
    // Unavailable has no start rows, so dictation cannot begin until becameAvailable leads back to
    // idle. The sample state holds sessionExpired, which makes the change of reason to
    // sessionReplaced visible.
    table[{ SK::unavailable, "becameUnavailable" }] = { sessionReplaced, {} };
    table[{ SK::unavailable, "becameAvailable" }] = { idle, {} };
    table[{ SK::unavailable, "authenticationLost" }] = { authRequired, {} };

    // Captured or unavailable, the target leads to the same result: the session starts and the
    // state stays at starting until sessionStarted arrives. Only a blocked target ends the
    // attempt, and it does so with a release instead of a cancel.
    table[{ SK::starting, "targetCaptured" }] = { DictationState::starting(), { DictationEffect::startSession() } };
    table[{ SK::starting, "targetUnavailable" }] = { DictationState::starting(), { DictationEffect::startSession() } };
    table[{ SK::starting, "targetBlocked" }] = { DictationState::failed(DictationFailure::targetUnavailable), release };
    table[{ SK::starting, "sessionStarted" }] = { DictationState::listening({}), {} };

    // Each partial transcript replaces the one before, here \"P\" by \"Q\"; an empty one clears
    // it.
    table[{ SK::listening, "partial(Q)" }] = { DictationState::listening({ QStringLiteral("Q") }), {} };
    table[{ SK::listening, "partial()" }] = { DictationState::listening({}), {} };
    const auto finalizingP = DictationState::finalizing({ QStringLiteral("P") });
    table[{ SK::listening, "stopRequested" }] = { finalizingP, { DictationEffect::stopAndFinalize() } };
    table[{ SK::listening, "maximumDurationReached" }] = { finalizingP, { DictationEffect::stopAndFinalize() } };

    // The final text only triggers its preparation and leaves the state as it is. The move to
    // inserting waits for a prepared or fallback event. The surrounding spaces are passed on.
    table[{ SK::finalizing, "final( a )" }] = { finalizingP, { DictationEffect::prepareFinal(QStringLiteral(" a ")) } };
    table[{ SK::finalizing, "prepared(X)" }]
        = { DictationState::inserting(QStringLiteral("X")), { DictationEffect::insert(QStringLiteral("X")) } };
    // While finalizing, a blank prepared or fallback text is taken and inserted as it stands.
    // Organizing has no rows for the blank variants, so there the same events are unhandled.
    table[{ SK::finalizing, "prepared( )" }]
        = { DictationState::inserting(QStringLiteral(" ")), { DictationEffect::insert(QStringLiteral(" ")) } };
    table[{ SK::finalizing, "fallback(Y)" }]
        = { DictationState::inserting(QStringLiteral("Y")), { DictationEffect::insert(QStringLiteral("Y")) } };
    table[{ SK::finalizing, "fallback(ideographic space)" }] = { DictationState::inserting(QStringLiteral("\u3000")),
        { DictationEffect::insert(QStringLiteral("\u3000")) } };
    table[{ SK::finalizing, "organizingStarted" }] = { DictationState::organizing(), {} };

    table[{ SK::organizing, "final( a )" }]
        = { DictationState::organizing(), { DictationEffect::prepareFinal(QStringLiteral(" a ")) } };
    table[{ SK::organizing, "prepared(X)" }]
        = { DictationState::inserting(QStringLiteral("X")), { DictationEffect::insert(QStringLiteral("X")) } };
    table[{ SK::organizing, "fallback(Y)" }]
        = { DictationState::inserting(QStringLiteral("Y")), { DictationEffect::insert(QStringLiteral("Y")) } };

    table[{ SK::inserting, "insertionSucceeded" }] = { DictationState::completed(), release };
    // A failed insertion keeps the text and has no teardown, because resultFallback still counts
    // as active. That lets insertionRetried go back to inserting with the same \"T\", as often as
    // needed, until it succeeds or the fallback is dismissed.
    table[{ SK::inserting, "insertionFailed" }] = { DictationState::resultFallback(QStringLiteral("T")), {} };
    table[{ SK::resultFallback, "insertionRetried" }]
        = { DictationState::inserting(QStringLiteral("T")), { DictationEffect::insert(QStringLiteral("T")) } };
    table[{ SK::resultFallback, "fallbackDismissed" }] = { idle, release };
    return table;
}

TEST(DictationStateReducerTest, EveryStateAndEventPairFollowsTheTransitionTable)
{
    const auto table = transitionTable();
    size_t handledPairs = 0;
    for (const DictationState& state : sampleStates()) {
        for (const NamedEvent& sample : sampleEvents()) {
            SCOPED_TRACE(std::string(debugName(state.kind())) + " + " + sample.name);
            // The reducer gets state and event as arguments and returns the outcome as a value, so
            // pairs can be tried in any order, each from a fresh sample.
            const DictationTransition transition = DictationStateReducer::reduce(state, sample.event);
            const auto row = table.find({ state.kind(), sample.name });
            // Most pairs end up here: 10 states times 28 events make 280 pairs, and the table has
            // 73 rows. Comparing the whole state also catches a payload lost on an ignored event.
            if (row == table.end()) {
                EXPECT_FALSE(transition.handled);
                EXPECT_EQ(transition.state, state);
                EXPECT_TRUE(transition.effects.empty());
            } else {
                ++handledPairs;
                EXPECT_TRUE(transition.handled);
                EXPECT_EQ(transition.state, row->second.state);
                EXPECT_EQ(transition.effects, row->second.effects);
            }
        }
    }
    // Every row of the table was reached by some sample pair.
    EXPECT_EQ(handledPairs, table.size());
}

// States the teardown rule on its own, without the table, so a wrong row copied into both table
// and reducer would still be caught. None would leave a session open; two would end it twice.
TEST(DictationStateReducerTest, EveryTransitionFromActiveToRestingCarriesExactlyOneTeardownEffect)
{
    auto isActive = [](SK kind) {
        return kind == SK::starting || kind == SK::listening || kind == SK::finalizing || kind == SK::organizing
            || kind == SK::inserting || kind == SK::resultFallback;
    };
    for (const DictationState& state : sampleStates()) {
        for (const NamedEvent& sample : sampleEvents()) {
            SCOPED_TRACE(std::string(debugName(state.kind())) + " + " + sample.name);
            const auto transition = DictationStateReducer::reduce(state, sample.event);
            // Unhandled pairs are already required to have no effects by the table test.
            if (!transition.handled)
                continue;
            const auto teardowns = std::count_if(transition.effects.begin(), transition.effects.end(), [](auto& e) {
                return e.kind() == DictationEffect::Kind::cancelSession
                    || e.kind() == DictationEffect::Kind::releaseSession;
            });
            // Inserting to completed counts as an end and needs one teardown. Inserting to
            // resultFallback stays within the active group and must have none, as must idle to
            // starting.
            const bool endsSession = isActive(state.kind()) && !isActive(transition.state.kind());
            EXPECT_EQ(teardowns, endsSession ? 1 : 0);
        }
    }
}

TEST(DictationStateReducerTest, PartialTranscriptCarriesIntoFinalizingAndIsDroppedAfterwards)
{
    auto state = DictationState::listening({ QStringLiteral("hello") });
    // The state is fed back in by hand at each step, and the effects are dropped because only the
    // transcript matters here.
    state = DictationStateReducer::reduce(state, DictationEvent::plain(EK::stopRequested)).state;
    EXPECT_EQ(state, DictationState::finalizing({ QStringLiteral("hello") }));
    // A second stop and a late timer are ignored.
    EXPECT_FALSE(DictationStateReducer::reduce(state, DictationEvent::plain(EK::stopRequested)).handled);
    EXPECT_FALSE(DictationStateReducer::reduce(state, DictationEvent::plain(EK::maximumDurationReached)).handled);
    state = DictationStateReducer::reduce(state, DictationEvent::plain(EK::organizingStarted)).state;
    // Organizing carries no payload, so the partial transcript is gone from this point on.
    EXPECT_EQ(state, DictationState::organizing());
}

// The trimming rule that decides whether a final or prepared text is accepted.
struct TrimCase {
    const char* name;
    QString text;
    bool accepted;
};

class DictationTrimmingTest : public ::testing::TestWithParam<TrimCase> { };

// Sends each text down two paths, as a final transcript while finalizing and as a prepared text
// while organizing, and expects the same verdict from both.
TEST_P(DictationTrimmingTest, FinalTranscriptIsAcceptedOnlyWhenNonEmptyAfterTrimming)
{
    const TrimCase& c = GetParam();
    const auto finalizing = DictationState::finalizing({ QStringLiteral("P") });
    const auto final = DictationStateReducer::reduce(finalizing, DictationEvent::finalTranscript(c.text));
    EXPECT_EQ(final.handled, c.accepted);
    if (c.accepted) {
        // The text is passed on untrimmed.
        ASSERT_EQ(final.effects.size(), 1u);
        EXPECT_EQ(final.effects[0], DictationEffect::prepareFinal(c.text));
    }
    // Starts from organizing because finalizing takes a prepared text even when it is blank, which
    // would make the rejected rows fail.
    const auto prepared
        = DictationStateReducer::reduce(DictationState::organizing(), DictationEvent::finalPrepared(c.text));
    EXPECT_EQ(prepared.handled, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(prepared.state, DictationState::inserting(c.text));
    }
}

// The rejected rows hold only Unicode white space, well beyond the ASCII set. The zero width
// space, the byte order mark and U+001F are invisible too but lack that property, so a text made
// of one of them is accepted. The character outside the basic plane takes two UTF-16 units,
// neither of which may be mistaken for white space.
INSTANTIATE_TEST_SUITE_P(Texts, DictationTrimmingTest,
    ::testing::Values(TrimCase { "empty", QString(), false },
        TrimCase { "spacesAndNewlines", QStringLiteral("  \n \r\n "), false },
        TrimCase { "tabVerticalTabFormFeed", QStringLiteral("\t\v\f"), false },
        TrimCase { "nextLine", QStringLiteral("\u0085"), false },
        TrimCase { "noBreakSpace", QStringLiteral("\u00a0"), false },
        TrimCase { "ideographicSpace", QStringLiteral("\u3000\u3000"), false },
        TrimCase { "lineAndParagraphSeparators", QStringLiteral("\u2028\u2029"), false },
        TrimCase { "enQuadToHairSpace", QStringLiteral("\u2000\u200a\u202f\u205f\u1680"), false },
        TrimCase { "zeroWidthSpaceIsNotWhiteSpace", QStringLiteral("\u200b"), true },
        TrimCase { "byteOrderMarkIsNotWhiteSpace", QStringLiteral("\ufeff"), true },
        TrimCase { "informationSeparatorIsNotWhiteSpace", QStringLiteral("\u001f"), true },
        TrimCase { "letterBetweenSpaces", QStringLiteral(" a "), true },
        TrimCase { "chineseBetweenIdeographicSpaces", QStringLiteral("\u3000你好\u3000"), true },
        TrimCase { "characterOutsideBasicPlane", QStringLiteral("\U0001F600"), true },
        TrimCase { "singleDot", QStringLiteral("."), true }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
