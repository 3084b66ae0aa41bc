// The ready screen's permission repair sheet on a real X server under openbox, as a person on a
// desktop without a settings application meets it: the microphone goes and the sheet rises; its
// button finds no panel to open, and the sheet says what to do instead (read back from the
// screen, in both languages); the microphone comes back and the sheet closes by itself, and
// the keyboard is the main window's again: Ctrl+Q, pressed as a person presses it, reaches the
// window's quit keys without a click first.
#include "Platform/Permissions/LinuxSystemPermissions.h"
#include "Platform/X11/X11Connection.h"
#include "Product/ProductPresentation.h"
#include "Product/ProductWindowActivity.h"
#include "UI/FittedLabel.h"
#include "UI/PermissionRepairView.h"
#include "UI/ProductRootView.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroDialogView.h"
#include "support/EventLoop.h"
#include "unit/Product/ProductCoordinatorFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::missing;
using test::permissionsOf;
using test::ready;

// Runs xdotool with `arguments` to its end; whether it succeeded.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10'000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A click as a person makes it: the pointer moves there, the button is held ~120 ms.
bool clickAt(QPoint global)
{
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
        QString::number(global.y()), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
        QStringLiteral("0.12"), QStringLiteral("mouseup"), QStringLiteral("1") });
}

// Ctrl+Q as a person presses it, each key held: Q for ~150 ms inside Ctrl.
bool pressControlQ()
{
    return xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("sleep"),
        QStringLiteral("0.06"), QStringLiteral("keydown"), QStringLiteral("q"), QStringLiteral("sleep"),
        QStringLiteral("0.15"), QStringLiteral("keyup"), QStringLiteral("q"), QStringLiteral("sleep"),
        QStringLiteral("0.05"), QStringLiteral("keyup"), QStringLiteral("ctrl") });
}

// The X window that has the input focus, as the server has it.
xcb_window_t inputFocus()
{
    xcb_connection_t* connection = applicationX11Connection();
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return reply ? reply->focus : XCB_NONE;
}

// Whether the X window `id` is on the screen (a window already destroyed is not).
bool isMapped(xcb_window_t id)
{
    xcb_connection_t* connection = applicationX11Connection();
    const XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The part of the screen `window` covers, as the X server shows it, into the build tree's
// screenshots/.
void saveScreenOf(const QWidget& window, const QString& name)
{
    test::runFor(300ms);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString directory = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(directory);
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    EXPECT_TRUE(screen.copy(area.adjusted(-16, -16, 16, 16)).save(QDir(directory).filePath(name + QStringLiteral(".png"))));
}

TEST(PermissionRepairOnOpenbox, WithoutASettingsPanelTheSheetSaysWhatToDoAndTheKeyboardComesBackWhenItCloses)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs the X server of the desktop session";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    // What this desktop has to open: the flow is told exactly that.
    const bool panelExists = LinuxSystemPermissions::settingsCommand(ProductPermissionKind::microphone,
        [](const QString& program) { return QStandardPaths::findExecutable(program); })
                                 .has_value();
    if (panelExists)
        GTEST_SKIP() << "this desktop has a settings application";

    test::CoordinatorFixture f;
    f.permissions->settingsPanelExists = panelExists;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    ASSERT_EQ(f.c().phase(), ProductPhase::ready());

    // The main window as the application's shell makes it: the root view, and the desktop's
    // quit keys in the window.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vantro"));
    window.setFixedSize(ProductRootView::canvasSize);
    ProductRootView::HostActions actions;
    actions.launch = []() -> QCoro::Task<> { co_return; };
    auto* root = new ProductRootView(f.c(), std::move(actions), {}, BundledVantroTextDocumentRepository(), f.clock,
        &window);
    int quits = 0;
    auto* quitKeys = new QShortcut(QKeySequence::Quit, &window);
    quitKeys->setContext(Qt::WindowShortcut);
    QObject::connect(quitKeys, &QShortcut::activated, &window, [&quits] { ++quits; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10'000)) << "the window manager did not activate the window";
    const auto poll = [&] {
        f.clock->advance(ProductWindowActivity::permissionPollInterval);
        test::runFor(100ms);
    };

    // The microphone goes: the next reading raises the sheet, which takes the keyboard.
    f.permissions->current.microphone = missing;
    poll();
    ASSERT_TRUE(test::runUntil([&] { return root->permissionRepairSheet() != nullptr; }, 5s));
    auto* view = static_cast<PermissionRepairView*>(root->permissionRepairSheet());
    QWidget* sheet = view->window();
    const auto sheetWindow = static_cast<xcb_window_t>(sheet->winId());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, 10'000)) << "the sheet did not take the keyboard";
    VantroDialogView* dialog = view->dialog();
    EXPECT_EQ(dialog->primaryButton()->text(), u"打开系统设置");

    // Its button finds nothing to open: the sheet says what to do, in the onboarding card's words.
    ASSERT_TRUE(clickAt(dialog->primaryButton()->mapToGlobal(dialog->primaryButton()->rect().center())));
    const auto showsGuidance = [&](VantroLanguage language) {
        return dialog->detailLabel()->text()
            == ProductPresentation::settingsGuidance(ProductPermissionKind::microphone, f.c().permissionSnapshot(),
                language)
                   .detail;
    };
    ASSERT_TRUE(test::runUntil([&] { return showsGuidance(VantroLanguage::simplifiedChinese); }, 5s))
        << "the sheet still says: " << dialog->detailLabel()->text().toStdString();
    EXPECT_EQ(f.permissions->microphoneRequests, 1);
    EXPECT_TRUE(f.c().isPermissionRepairPresented()) << "the sheet went away instead of answering";
    for (const VantroLanguage language : { VantroLanguage::simplifiedChinese, VantroLanguage::english }) {
        if (f.c().language() != language)
            f.c().toggleLanguage();
        ASSERT_TRUE(test::runUntil([&] { return showsGuidance(language); }, 5s));
        EXPECT_EQ(dialog->primaryButton()->text(),
            language == VantroLanguage::english ? u"Check Again" : u"重新检查");
        const FittedText shown = dialog->detailLabel()->fitted();
        EXPECT_LE(shown.lines.size(), 2);
        EXPECT_FALSE(shown.lines.back().endsWith(QChar(0x2026))) << "the guidance is cut";
        saveScreenOf(*sheet,
            QStringLiteral("permission-repair-no-panel-on-openbox-%1")
                .arg(language == VantroLanguage::english ? QStringLiteral("en") : QStringLiteral("zh")));
    }

    // The microphone comes back: the next reading closes the sheet by itself, and the keyboard
    // is the main window's again, for the server and for the toolkit alike.
    f.permissions->current.microphone = ready;
    poll();
    ASSERT_TRUE(test::runUntil([&] { return root->permissionRepairSheet() == nullptr; }, 5s));
    ASSERT_TRUE(test::runUntil([&] { return !isMapped(sheetWindow); }, 5s)) << "the sheet stayed on the screen";
    const auto mainHasTheKeyboard = [&] {
        return QGuiApplication::focusWindow() == window.windowHandle()
            && inputFocus() == static_cast<xcb_window_t>(window.winId());
    };
    EXPECT_TRUE(test::runUntil(mainHasTheKeyboard, 5s))
        << "the keyboard went nowhere: focus window " << QGuiApplication::focusWindow() << ", X focus "
        << inputFocus() << ", main window " << window.winId();
    saveScreenOf(window, QStringLiteral("permission-repair-closed-by-itself-on-openbox"));
    ASSERT_TRUE(pressControlQ());
    EXPECT_TRUE(test::runUntil([&] { return quits == 1; }, 5s)) << "Ctrl+Q reached nothing";

    // The root's background work ends when the loop resumes it once more.
    delete root;
    test::runFor(200ms);
}

} // namespace
} // namespace vantro
