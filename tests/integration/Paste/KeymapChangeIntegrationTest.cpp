// The paste keys after the X server's keymap changed: the keymap and the chord's keycodes are
// kept between pastes, so a keymap replaced with setxkbmap or a core mapping rewritten the
// way xmodmap does it must still give the target Control+V, and must be read again only then.
// The paste follows the change at once, with no wait: the keymap watch makes sure itself that
// the server's announcement of the change has reached it before it answers.
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/X11KeymapWatch.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemMonotonicClock.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::ChildProgram;

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

bool setKeymap(const QStringList& arguments)
{
    return QProcess::execute(u"setxkbmap"_s, arguments) == 0;
}

// Rewrites the core keyboard mapping as xmodmap does: the keysyms of the keys that carry
// `a` and `b` change places.
bool swapKeysyms(quint32 a, quint32 b)
{
    xcb_connection_t* c = connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const quint8 first = setup->min_keycode;
    const quint8 count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr), &std::free);
    if (!mapping)
        return false;
    const int perKey = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    int keyA = -1;
    int keyB = -1;
    for (int key = 0; key < count; ++key) {
        keyA = keyA < 0 && syms[key * perKey] == a ? key : keyA;
        keyB = keyB < 0 && syms[key * perKey] == b ? key : keyB;
    }
    if (keyA < 0 || keyB < 0)
        return false;
    std::vector<xcb_keysym_t> rowA(syms + keyA * perKey, syms + (keyA + 1) * perKey);
    std::vector<xcb_keysym_t> rowB(syms + keyB * perKey, syms + (keyB + 1) * perKey);
    const auto change = [&](int key, const std::vector<xcb_keysym_t>& row) {
        return xcb_change_keyboard_mapping_checked(
            c, 1, static_cast<xcb_keycode_t>(first + key), static_cast<quint8>(perKey), row.data());
    };
    const xcb_void_cookie_t one = change(keyA, rowB);
    const xcb_void_cookie_t two = change(keyB, rowA);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> errorOne(
        xcb_request_check(c, one), &std::free);
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> errorTwo(
        xcb_request_check(c, two), &std::free);
    return !errorOne && !errorTwo;
}

// How far an insertion got: from the keystroke to the fetch of its text, in milliseconds.
std::string stepsOf(const PasteStepTimes& steps)
{
    if (!steps.keystrokePosted)
        return "keystroke never posted";
    if (!steps.textFetched)
        return "keystroke posted, text never fetched";
    return "fetched "
        + std::to_string(
            duration_cast<std::chrono::milliseconds>(*steps.textFetched - *steps.keystrokePosted).count())
        + " ms after the keystroke";
}

struct KeymapChange {
    std::string name;
    std::function<bool()> apply;
    friend void PrintTo(const KeymapChange& c, std::ostream* os) { *os << c.name; }
};

class KeymapChangeIntegrationTest : public testing::TestWithParam<KeymapChange> {
protected:
    void SetUp() override { ASSERT_TRUE(setKeymap({ u"-layout"_s, u"us"_s })); }
    // setxkbmap replaces the whole keymap, core changes included.
    void TearDown() override { setKeymap({ u"-layout"_s, u"us"_s }); }
};

TEST_P(KeymapChangeIntegrationTest, TheWatchReadsTheKeymapAgainOnlyAfterTheChange)
{
    X11KeymapWatch watch;
    ASSERT_NE(watch.current(), nullptr);
    const std::optional<quint32> before = watch.current()->keycodeForKeysym(XKB_KEY_v);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(watch.reads(), 1);

    ASSERT_TRUE(GetParam().apply());
    ASSERT_NE(watch.current(), nullptr);
    const std::optional<quint32> after = watch.current()->keycodeForKeysym(XKB_KEY_v);
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(*after, *before);
    EXPECT_GE(watch.reads(), 2);
    const int reads = watch.reads();
    watch.current();
    EXPECT_EQ(watch.reads(), reads);
}

TEST_P(KeymapChangeIntegrationTest, TheSecondPasteAfterTheChangeStillArrives)
{
    const QString helper = qEnvironmentVariable("PASTE_TARGET_WINDOW");
    ASSERT_FALSE(helper.isEmpty());
    ChildProgram target(helper, { u"--entry"_s });
    ASSERT_TRUE(target.waitForLine(u"FOCUSED"_s));
    // One inserter for both pastes, as the application has: its keycodes are kept between them.
    auto diagnostics = std::make_shared<FakeInsertionDiagnosticRecorder>();
    TransientPasteInserter inserter(
        std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
        std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(), diagnostics);

    ASSERT_TRUE(test::runUntilFinished(inserter.insert(u"first"_s, target.pid()), 10s));
    ASSERT_TRUE(target.waitForLine(u"TEXT "_s + QString::fromLatin1("first"_ba.toHex())));
    const std::string first = stepsOf(inserter.lastSteps());

    ASSERT_TRUE(GetParam().apply());
    // On the old keycodes the chord would be Control+K (dvorak) or Control+X (swapped), which
    // fetch nothing: the paste would fail and the field keep only the first text.
    EXPECT_TRUE(test::runUntilFinished(inserter.insert(u" second"_s, target.pid()), 10s));
    const std::string second = stepsOf(inserter.lastSteps());
    std::cout << "[ measured ] first paste: " << first << "; second paste: " << second << '\n';
    EXPECT_TRUE(target.waitForLine(u"TEXT "_s + QString::fromLatin1("first second"_ba.toHex())));
    EXPECT_EQ(diagnostics->events,
        (QList<InsertionDiagnosticEvent> {
            InsertionDiagnosticEvent::pasteAccepted, InsertionDiagnosticEvent::pasteAccepted }))
        << "the target printed: " << target.lines.join(u" | "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Changes, KeymapChangeIntegrationTest,
    testing::Values(KeymapChange { "SetxkbmapDvorak",
                        [] {
                            return setKeymap({ u"-layout"_s, u"us"_s, u"-variant"_s, u"dvorak"_s });
                        } },
        KeymapChange { "CoreMappingSwapsVAndX", [] { return swapKeysyms(XKB_KEY_v, XKB_KEY_x); } }),
    [](const testing::TestParamInfo<KeymapChange>& info) { return info.param.name; });

} // namespace
} // namespace vantro
