#pragma once

// A desktop written for the target handler's tests: an editor application with a focused
// entry, a second entry, a window and an Edit menu whose Paste item is enabled with Control+V,
// another application, the process table around them, the clipboard and the paste keys.
#include "Platform/Accessibility/FakeAccessibilityDesktop.h"
#include "Platform/Clipboard/FakeClipboardSelection.h"
#include "Platform/Keyboard/FakePasteCommandPoster.h"
#include "Platform/Keyboard/FakeShortcutRelease.h"
#include "Platform/Process/FakeProcessTable.h"
#include "Services/AccessibilityPasteCommandQuery.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/FocusedTextTargetHandler.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TextPasteCapabilityProbe.h"
#include "Services/TransientPasteInserter.h"
#include "Support/FakeClock.h"
#include "Support/MonotonicClock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;
using App = FakeAccessibilityDesktop::Application;
using Object = FakeAccessibilityDesktop::Object;

// The same items in the same order. Qt's own == hands memcmp a null pointer when an emptied list
// meets one never filled, which the sanitizer rightly reports.
template <typename T> testing::AssertionResult sameItems(const QList<T>& actual, const QList<T>& expected)
{
    if (actual.size() == expected.size() && std::equal(actual.begin(), actual.end(), expected.begin()))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(actual) << " where "
                                       << testing::PrintToString(expected) << " was expected";
}

constexpr qint32 own = 100;
constexpr qint32 editor = 500; // parent 1: an application process
constexpr qint32 renderer = 501; // child of the editor, draws its window
constexpr qint32 stranger = 900; // another application

AccessibleElementAttributes field(const QString& role = u"AXTextField"_s)
{
    AccessibleElementAttributes attributes;
    attributes.role = role;
    attributes.enabled = true;
    attributes.valueSettable = true;
    return attributes;
}

AccessibleElementAttributes plain(const QString& role)
{
    AccessibleElementAttributes attributes;
    attributes.role = role;
    attributes.enabled = true;
    return attributes;
}

// The editor with a focused entry, a second entry and an Edit menu whose Paste item is
// enabled with Control+V; the desktop shows the editor in front.
const ClipboardContents userClipboard { { "UTF8_STRING", "UTF8_STRING", 8, "the user's"_ba } };

struct World {
    World()
    {
        processes->parents = { { own, 1 }, { editor, 1 }, { renderer, editor }, { stranger, 1 } };
        desktop->frontmost = editor;
        desktop->applications[editor] = App { u"/entry"_s, u"/window"_s, u"/menubar"_s };
        desktop->applications[stranger] = App { u"/other-entry"_s, u"/other-window"_s, std::nullopt };
        desktop->objects[u"/entry"_s] = Object { editor, field(), {}, {} };
        desktop->objects[u"/entry2"_s] = Object { editor, field(), {}, {} };
        desktop->objects[u"/window"_s] = Object { editor, plain(u"AXWindow"_s), {}, {} };
        desktop->objects[u"/window2"_s] = Object { editor, plain(u"AXWindow"_s), {}, {} };
        desktop->objects[u"/other-entry"_s] = Object { stranger, field(), {}, {} };
        desktop->objects[u"/other-window"_s] = Object { stranger, plain(u"AXWindow"_s), {}, {} };
        desktop->objects[u"/menubar"_s] = Object { editor, plain(u"AXMenuBar"_s), {}, { u"/edit"_s } };
        desktop->objects[u"/edit"_s] = Object { editor, plain(u"AXMenu"_s), {}, { u"/copy"_s, u"/paste"_s } };
        AccessibleElementAttributes paste = plain(u"AXMenuItem"_s);
        paste.commandCharacter = u"v"_s;
        paste.commandModifiers = 0;
        desktop->objects[u"/paste"_s] = Object { editor, paste, {}, {} };
        AccessibleElementAttributes copy = plain(u"AXMenuItem"_s);
        copy.commandCharacter = u"c"_s;
        desktop->objects[u"/copy"_s] = Object { editor, copy, {}, {} };
        selection->contents = userClipboard;
        // Every paste's text is fetched at once by the target.
        selection->fetchAnswer = true;
        selection->fetchGate.open();
    }

    // One capture as a press makes it, awaited.
    DictationTargetCaptureOutcome capture() { return test::runUntilFinished(handler().capture()); }

    // The editor's field captured, or its window when `windowAnchor` (no focused object taking
    // text), the capture's own events forgotten: what a paste starts from.
    std::optional<DictationTarget> capturedForPaste(bool windowAnchor)
    {
        if (windowAnchor)
            desktop->applications[editor].focusedElement.reset();
        const DictationTargetCaptureOutcome captured = capture();
        diagnostics->events.clear();
        return captured.target();
    }

    // Lets an insertion run to its end: the fetch is answered, the grace passes.
    bool finish(QCoro::Task<bool> inserting)
    {
        // A check made again waits for its pause on this clock. Each check's answer reaches
        // the insertion through the event loop, so the loop runs before the clock moves.
        for (int check = 1; check < FocusedTextTargetHandler::pasteChecks && !settled(inserting); ++check)
            clock->advance(FocusedTextTargetHandler::pasteCheckPause);
        test::drain();
        clock->advance(TransientPasteInserter::secondRequestGrace);
        return test::runUntilFinished(std::move(inserting));
    }

    // Whether the insertion has ended once everything it set off has had its turn.
    static bool settled(const QCoro::Task<bool>& inserting)
    {
        test::drain();
        return inserting.isReady();
    }

    void disablePasteCommand() { desktop->objects[u"/paste"_s].attributes.enabled = false; }

    // The editor as a browser showing a page in `window`: the page's document (which takes no
    // text, nor does a Paste item take it for it) holds the focus, saying it is still building
    // its tree when `busy`, or left behind between two pages when `betweenPages`.
    void showPageDocument(quint32 window, bool busy, bool betweenPages = false)
    {
        desktop->window = window;
        disablePasteCommand();
        AccessibleElementAttributes document = plain(u"AXWebArea"_s);
        document.busy = busy;
        desktop->objects[u"/document"_s] = Object { editor, document, {}, {}, betweenPages };
        desktop->applications[editor].focusedElement = u"/document"_s;
    }
    void dropHandler() { m_handler.reset(); }

    FocusedTextTargetHandler& handler()
    {
        if (!m_handler) {
            const std::shared_ptr<AccessibilityDesktop> asking = asked ? asked : desktop;
            inserter = std::make_shared<TransientPasteInserter>(
                std::make_shared<SystemPasteboardTransaction>(selection), poster, clock, diagnostics);
            auto probe = std::make_shared<TextPasteCapabilityProbe>(
                std::make_shared<AccessibilityPasteCommandQuery>(asking, clock));
            m_handler = std::make_unique<FocusedTextTargetHandler>(
                FocusedTextTargetHandler::Collaborators { asking, processes, diagnostics, inserter, probe, own,
                    [this](std::chrono::milliseconds pause) {
                        pauses.append(pause);
                        clock->advance(pause);
                    },
                    clock, release });
            desktop->spend = [this](std::chrono::milliseconds spent) { clock->advance(spent); };
        }
        return *m_handler;
    }

    std::shared_ptr<FakeAccessibilityDesktop> desktop = std::make_shared<FakeAccessibilityDesktop>();
    // The desktop the handler asks: `desktop` itself unless a test puts another in front of it.
    std::shared_ptr<AccessibilityDesktop> asked;
    std::shared_ptr<FakeProcessTable> processes = std::make_shared<FakeProcessTable>();
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::shared_ptr<test::FakeClipboardSelection> selection
        = std::make_shared<test::FakeClipboardSelection>();
    std::shared_ptr<FakePasteCommandPoster> poster = std::make_shared<FakePasteCommandPoster>();
    std::shared_ptr<FakeClock<MonotonicClock>> clock = std::make_shared<FakeClock<MonotonicClock>>();
    // The dictation shortcut's keys: up at once unless a test holds them.
    std::shared_ptr<FakeShortcutRelease> release = std::make_shared<FakeShortcutRelease>();
    std::shared_ptr<TransientPasteInserter> inserter;
    QList<std::chrono::milliseconds> pauses;

private:
    std::unique_ptr<FocusedTextTargetHandler> m_handler;
};

} // namespace
} // namespace vantro
