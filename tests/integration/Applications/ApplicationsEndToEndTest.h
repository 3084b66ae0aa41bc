#pragma once

#include "DictationIntoApplicationsTest.h"
#include "FocusedField.h"
#include "TargetApplication.h"

#include <QString>

#include <chrono>
#include <functional>

namespace vantro::test {

// How long the second press, which stops the dictation, holds the shortcut's keys down; zero
// for the harness's own press, whose keys come up at once.
using StopHold = std::chrono::milliseconds;

// Dictation into the applications people type in, each a real program from Debian on the test
// desktop, with the real application signed in against the local service. In every field the
// text lands as the service sent it, the user's clipboard (plain text, HTML and an image) is
// byte for byte what it was, the focus stays where it was, and no key of the paste reaches the
// application itself (the X server's record of what it delivers says so). A password field
// refuses every press before anything is recorded, and says so each time.
//
// Each application is started once and serves all of its cases.
class ApplicationsEndToEndTest : public DictationIntoApplicationsTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // One dictation into the field that has the focus in `target`, the service answering
    // `transcript`: `landed` must hold of the field afterwards, the user's clipboard must be
    // back byte for byte, and the focus must still be in the same field. The first press is
    // made by `press` when given (it returns when it pressed), otherwise as the harness does.
    // The second press holds the keys for `stopHold` when given. No key of the paste ever
    // reaches the application itself (the shortcut's key grab would take them while its keys
    // are down).
    void dictateInto(TargetApplication& target, const QString& transcript,
        const std::function<bool(const FocusedField&)>& landed, const std::function<void()>& press = {},
        StopHold stopHold = {});

    // Whether the terminal shows a prompt, Return pressed once if it stays blank; what it shows.
    static bool promptShows(TargetApplication& terminal, std::optional<FocusedField>* read);
    // Whether the terminal's shell has put up its prompt within a generous bound; what the
    // terminal showed instead goes into the failure.
    static bool showsItsPrompt(TargetApplication& terminal);

    // A dictation whose stop press stays down for `hold` (its keys come up after the test looked
    // at the field): nothing reaches the field while they are down. Held shorter than the
    // paste's bound the text lands once they are up; held past it the text waits in the result
    // window (closed afterwards) and the field is left as it was.
    void dictateWithTheStopHeld(TargetApplication& target, const QString& transcript, StopHold hold);

    // Dictations into the field `target` has focused, `tries` for each way of making the stop
    // press: each lands exactly once. The texts are told apart by `label`, the press and the try.
    void landsWhicheverWayTheStopIsPressed(TargetApplication& target, const QString& label, int tries = 5);

    // `presses` presses of the shortcut in a password field: each shows the refusal, nothing is
    // recorded or sent, and nothing waits in the result-fallback window.
    void expectRefusals(TargetApplication& target, int presses);

    // One dictation into the field that has the focus in `target`, which `turnSecret` makes a
    // password field once the press has captured it (the service hears from the application
    // only after the capture): nothing is typed into it, and the text waits in the result
    // window, which is closed afterwards.
    void dictateWhileTheFieldTurnsSecret(
        TargetApplication& target, const QString& transcript, const std::function<void()>& turnSecret);

    // Moves the focus with Tab until `condition` holds of the focused field.
    static bool tabTo(TargetApplication& target, const std::function<bool(const FocusedField&)>& condition);

    // In `browser` on the page of fields, its first field focused: a dictation into its line, its
    // text area and its rich editor (their texts named by `name`), then the presses refused in
    // its password field and in the one of its sign-in frame. False when the focus did not get
    // to one of them (a fatal failure recorded).
    bool dictateThroughThePage(TargetApplication& browser, const QString& name);

    // Two lines dictated at the terminal's prompt, once it shows, the first a command that would
    // create `marker`: they arrive as one line, and nobody runs them.
    void dictateTwoLinesAtThePrompt(TargetApplication& terminal, const QString& marker);

    // The page of fields the browsers open: a line, a text area, a rich editor, password fields
    // (one in a frame of its own) and a field the page turns into a password field.
    static QString pageUrl();
};

// Whether the field is the one named `name`.
bool named(const FocusedField& field, const char* name);
// Whether the field holds `text` and nothing else (but white space around it).
bool holdsExactly(const FocusedField& field, const QString& text);

} // namespace vantro::test
