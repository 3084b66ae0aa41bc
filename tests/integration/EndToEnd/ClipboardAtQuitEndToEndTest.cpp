// The user's clipboard across the application's end: another program that is still running
// owns CLIPBOARD, the user presses the dictation shortcut in a GTK application (the target is
// captured and a dictation starts) and presses it again, and the application quits. No
// clipboard manager runs on this desktop, so had the application taken the clipboard at any
// point, the user's copy would end with it; instead the clipboard's owner is still that
// program afterwards, and what it offers reads back byte for byte.
//
// The dictation yields nothing to paste: the service answers the stop with a failure, so
// the capture happens without a paste (a pasted dictation takes the clipboard on purpose,
// and without a manager the restored copy then lives only as long as the application).
#include "DesktopApplicationHarness.h"
#include "EntryApplication.h"

#include "Platform/Clipboard/X11ClipboardReader.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::ChildProgram;
using test::DesktopApplicationHarness;

// The user's copy: UTF-8 text under two names, and a type of the copying program's own.
const ClipboardContents userCopy {
    { "UTF8_STRING", "UTF8_STRING", 8, "the user's own copy ✓"_ba },
    { "text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, "the user's own copy ✓"_ba },
    { "application/x-editor-state", "application/x-editor-state", 8, "\x01\x00\xfe"_ba },
};

QStringList ownerArguments(const ClipboardContents& contents)
{
    QStringList arguments;
    for (const ClipboardTarget& target : contents) {
        arguments << u"--target"_s << QString::fromLatin1(target.name) << QString::fromLatin1(target.type)
                  << QString::number(target.format) << QString::fromLatin1(target.bytes.toHex());
    }
    return arguments;
}

// The X window that owns CLIPBOARD now (none: XCB_WINDOW_NONE).
xcb_window_t clipboardOwnerWindow()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t owner = XCB_WINDOW_NONE;
    if (!xcb_connection_has_error(c)) {
        constexpr char name[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* reply
                = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            if (reply)
                owner = reply->owner;
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return owner;
}

std::string describe(const std::optional<ClipboardContents>& contents)
{
    if (!contents)
        return "nothing readable";
    std::string text;
    for (const ClipboardTarget& target : *contents)
        text += target.name.toStdString() + " (" + target.type.toStdString() + ", "
            + std::to_string(target.format) + ") " + target.bytes.toHex().toStdString() + "; ";
    return text.empty() ? "an empty clipboard" : text;
}

struct QuitWay {
    std::string name;
    std::function<bool(DesktopApplicationHarness&)> quit;
};

class ClipboardAtQuitEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("CLIPBOARD_OWNER"));
    }

    void TearDown() override
    {
        if (!app)
            return;
        if (HasFailure())
            std::cerr << QJsonDocument(app->emulator().status()).toJson().toStdString();
        app->emulator().setFaults({});
    }

    int count(const char* key) const { return app->emulator().status().value(QLatin1String(key)).toInt(); }

    // Presses the shortcut, waits until the dictation streams audio, presses it again and
    // waits until the application closed its connection after the service's failure.
    void dictateAndFail()
    {
        const qsizetype record = app->emulator().dictations().size();
        const int connections = count("realtimeConnections");
        const int listening = count("dictationsWithAudio");
        app->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
        ASSERT_TRUE(DesktopApplicationHarness::waitFor(
            [&] {
                return count("realtimeConnections") > connections && count("dictationsWithAudio") > listening;
            },
            10s))
            << "the shortcut started no dictation";
        app->pressKeys(QLatin1String(DesktopApplicationHarness::dictationKeys));
        ASSERT_TRUE(DesktopApplicationHarness::waitFor(
            [&] {
                const QJsonArray dictations = app->emulator().dictations();
                if (dictations.size() <= record)
                    return false;
                const QStringList sent
                    = dictations.at(record).toObject().value(u"sent"_s).toVariant().toStringList();
                return sent.contains(u"session.failed"_s) && count("openRealtimeConnections") == 0
                    && count("openRealtimeSockets") == 0;
            },
            10s))
            << "the dictation did not end on the service's failure";
    }

    DesktopApplicationHarness* app = nullptr;
};

TEST_F(ClipboardAtQuitEndToEndTest, TheUserCopyOutlivesTheApplicationWithItsOwnerStillServingIt)
{
    const QuitWay ways[] {
        { "Ctrl+Q in the main window", [](DesktopApplicationHarness& h) { return h.quitWithKeys(); } },
        { "SIGTERM", [](DesktopApplicationHarness& h) { return h.quit(); } },
    };
    for (const QuitWay& way : ways) {
        SCOPED_TRACE(way.name);
        QString error;
        app = DesktopApplicationHarness::signedInAndReady(&error); // launched again after a quit
        ASSERT_NE(app, nullptr) << error.toStdString();
        app->emulator().setFaults(QJsonObject { { u"failureCode"_s, u"UPSTREAM_UNAVAILABLE"_s } });

        ChildProgram owner(qEnvironmentVariable("CLIPBOARD_OWNER"), ownerArguments(userCopy));
        ASSERT_TRUE(owner.waitForLine(u"READY"_s));
        const xcb_window_t ownerWindow = clipboardOwnerWindow();
        ASSERT_NE(ownerWindow, xcb_window_t(XCB_WINDOW_NONE));
        ASSERT_EQ(describe(readX11Clipboard({}, 3s)), describe(userCopy));

        // Started after the onboarding turned the accessibility bus on, as the capture wants.
        test::EntryApplication target(u"Clipboard target"_s);
        ASSERT_TRUE(target.start()) << target.error().toStdString();
        ASSERT_TRUE(target.activate()) << "the target did not take the focus";
        dictateAndFail();
        if (HasFailure())
            return;
        EXPECT_EQ(clipboardOwnerWindow(), ownerWindow) << "the capture took the user's clipboard";
        EXPECT_EQ(target.text(), QString()) << "something was pasted";

        ASSERT_TRUE(way.quit(*app)) << app->error().toStdString();
        EXPECT_EQ(clipboardOwnerWindow(), ownerWindow) << "the clipboard changed owner";
        EXPECT_EQ(describe(readX11Clipboard({}, 3s)), describe(userCopy));
        app->emulator().setFaults({});
    }
}

} // namespace
} // namespace vantro
