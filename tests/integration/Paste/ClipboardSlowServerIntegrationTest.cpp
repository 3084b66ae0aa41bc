// The clipboard's steps while another client holds the X server (GrabServer) for 200 ms, as a
// busy or hung X server would: nothing of ours is answered meanwhile, yet the main thread
// keeps turning, and each step is carried out as soon as the server answers again. A step
// that waited for its answer would stall the main thread for the whole grab; a copy made
// while a step waits is never replaced by it.
#include "ClipboardTestPrograms.h"
#include "XServerClients.h"
#include "support/StallMeter.h"

#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Services/SystemPasteboardTransaction.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

constexpr auto grabLength = 200ms;

// The user's copy, with forms whose names the selection has not met before.
const ClipboardContents userCopy {
    { "text/html", "text/html", 8, "<b>the user's copy</b>"_ba },
    { "image/png", "image/png", 8, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") },
    { "UTF8_STRING", "UTF8_STRING", 8, "the user's copy"_ba },
};

TEST(ClipboardSlowServerTest, NoStepWaitsForTheServerOnTheMainThread)
{
    ASSERT_FALSE(test::clipboardOwner().isEmpty());
    test::ChildProgram owner(test::clipboardOwner(), test::ownerArguments(userCopy));
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    const auto selection = std::make_shared<X11ClipboardSelection>();
    SystemPasteboardTransaction transaction(selection);

    // A paste under way, set up before any grab: the user's copy saved, the text served.
    std::optional<PasteboardSnapshot> snapshot = test::runUntilFinished(transaction.snapshot(), 10s);
    ASSERT_EQ(snapshot, std::optional(PasteboardSnapshot { userCopy }));
    std::optional<qint64> owned = transaction.writeTransientText(u"dictated"_s, *snapshot, { ::getppid() });
    ASSERT_TRUE(owned);
    ASSERT_TRUE(test::runUntil([&] { return owner.lines.contains(u"LOST"_s); }, 5s));

    const struct {
        const char* name;
        std::function<void()> step;
        ClipboardContents expected;
    } steps[] = {
        // Its atoms asked, the ownership checked, a time asked: a taking that waited would
        // wait for each.
        { "the user's copy put back", [&] { EXPECT_TRUE(transaction.restore(*snapshot, *owned)); },
            userCopy },
        { "a copy of the user's own",
            [&] { owned = selection->own(plainTextTargets(u"copied for the user"_s)); },
            plainTextTargets(u"copied for the user"_s) },
        { "the clipboard given up", [&] { selection->release(*owned); }, ClipboardContents {} },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        test::ServerGrab grab(grabLength);
        ASSERT_TRUE(grab.held());
        qint64 stall = 0;
        {
            test::StallMeter meter;
            s.step();
            test::runFor(grabLength);
            stall = meter.unhindered();
        }
        std::printf("%s, the server held %lld ms: longest main-thread stall %lld ms\n", s.name,
            static_cast<long long>(grabLength.count()), static_cast<long long>(stall));
        std::fflush(stdout);
        EXPECT_LT(stall, 100);
        EXPECT_TRUE(test::runUntil([&] { return test::clipboardNow() == std::optional(s.expected); }, 5s));
    }
    EXPECT_FALSE(selection->owns(*owned));
}

// The application starts while the server is held: opening the clipboard's connection and
// asking what it needs waits elsewhere, and a copy asked for meanwhile is made once the
// server answers.
TEST(ClipboardSlowServerTest, ASelectionMadeWhileTheServerIsHeldCopiesOnceItIsFree)
{
    const ClipboardContents copied = plainTextTargets(u"copied at the start"_s);
    std::unique_ptr<X11ClipboardSelection> selection;
    std::optional<qint64> owned;
    qint64 stall = 0;
    {
        test::ServerGrab grab(grabLength);
        ASSERT_TRUE(grab.held());
        test::StallMeter meter;
        selection = std::make_unique<X11ClipboardSelection>();
        owned = selection->own(copied);
        test::runFor(grabLength);
        stall = meter.unhindered();
    }
    std::printf("a selection made and a copy asked for, the server held %lld ms: longest main-thread stall "
                "%lld ms\n",
        static_cast<long long>(grabLength.count()), static_cast<long long>(stall));
    std::fflush(stdout);
    EXPECT_LT(stall, 100);
    ASSERT_TRUE(owned);
    EXPECT_TRUE(test::runUntil([&] { return test::clipboardNow() == std::optional(copied); }, 5s));
    EXPECT_TRUE(selection->owns(*owned));
}

// The user copies while the restore after a paste still waits for the server: their copy
// reaches the server first, and the restore, which had not heard of it when it was asked
// for, never replaces it.
TEST(ClipboardSlowServerTest, ACopyMadeWhileTheRestoreWaitsForTheServerIsKept)
{
    ASSERT_FALSE(test::clipboardOwner().isEmpty());
    test::ChildProgram owner(test::clipboardOwner(), test::ownerArguments(userCopy));
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    const auto selection = std::make_shared<X11ClipboardSelection>();
    SystemPasteboardTransaction transaction(selection);
    const std::optional<PasteboardSnapshot> snapshot = test::runUntilFinished(transaction.snapshot(), 10s);
    ASSERT_EQ(snapshot, std::optional(PasteboardSnapshot { userCopy }));
    const std::optional<qint64> owned
        = transaction.writeTransientText(u"dictated"_s, *snapshot, { ::getppid() });
    ASSERT_TRUE(owned);
    ASSERT_TRUE(test::runUntil([&] { return owner.lines.contains(u"LOST"_s); }, 5s));

    // The copier holds the server while the restore asks it what it needs, then copies and
    // lets the server go: its copy is handled before any question of the restore.
    test::InstantCopier copier;
    ASSERT_TRUE(copier.grab());
    transaction.restore(*snapshot, *owned);
    ASSERT_NE(copier.take(), XCB_CURRENT_TIME);
    test::runFor(300ms);

    EXPECT_TRUE(copier.owns());
    EXPECT_FALSE(copier.lost());
}

} // namespace
} // namespace vantro
