// The ready screen's permission repair sheet on a real X server under openbox, as a person on a
// desktop without a settings application meets it: the microphone goes and the sheet rises; its
// button finds no panel to open, and the sheet says what to do instead (read back from the
// screen, in both languages); the microphone comes back and the sheet closes by itself, and
// the keyboard is the main window's again: Ctrl+Q, pressed as a person presses it, reaches the
// window's quit keys without a click first.
//
// And as a person typing in another application (mousepad) meets it: the microphone goes and
// comes back while they type, and every key reaches the editor, none reaches Vantro; a sheet
// they open themselves in Vantro's window still takes the keyboard.
#include "Platform/Display/X11ActiveWindow.h"
#include "Platform/Permissions/LinuxSystemPermissions.h"
#include "Platform/X11/X11Connection.h"
#include "Product/ProductPresentation.h"
#include "Product/ProductWindowActivity.h"
#include "UI/FittedLabel.h"
#include "UI/PermissionRepairView.h"
#include "UI/ProductHomeView.h"
#include "UI/ProductRootView.h"
#include "UI/SymbolTextButton.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroDialogView.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/VantroStatusSettingsMenu.h"
#include "UI/VantroTextReaderView.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"
#include "unit/Product/ProductCoordinatorFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <sstream>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::missing;
using test::permissionsOf;
using test::ready;

// Runs xdotool with `arguments` to its end, at most `bound`; whether it succeeded. The
// application runs meanwhile, as it does while a person clicks and types.
bool xdotool(const QStringList& arguments, std::chrono::milliseconds bound = 20s)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(10'000))
        return false;
    if (!test::runUntil([&] { return tool.state() == QProcess::NotRunning; }, bound)) {
        tool.kill();
        tool.waitForFinished(5'000);
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A click as a person makes it: the pointer moves there, the button is held ~120 ms.
bool clickAt(QPoint global)
{
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
        QString::number(global.y()), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
        QStringLiteral("0.12"), QStringLiteral("mouseup"), QStringLiteral("1") });
}

// Ctrl and `key` as a person presses them, each key held: `key` for ~150 ms inside Ctrl.
bool pressWithControl(const QString& key)
{
    return xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("sleep"),
        QStringLiteral("0.06"), QStringLiteral("keydown"), key, QStringLiteral("sleep"),
        QStringLiteral("0.15"), QStringLiteral("keyup"), key, QStringLiteral("sleep"), QStringLiteral("0.05"),
        QStringLiteral("keyup"), QStringLiteral("ctrl") });
}

bool pressControlQ()
{
    return pressWithControl(QStringLiteral("q"));
}

// `text` (lower-case letters and spaces) typed as a person types: each key held for 120 to
// 250 ms, a short pause between keys.
bool typeAsAPerson(const QString& text)
{
    static const char* const holds[] = { "0.12", "0.25", "0.18" };
    QStringList arguments;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString key = text[i] == u' ' ? QStringLiteral("space") : QString(text[i]);
        arguments << QStringLiteral("keydown") << key << QStringLiteral("sleep")
                  << QLatin1String(holds[i % 3]) << QStringLiteral("keyup") << key << QStringLiteral("sleep")
                  << QStringLiteral("0.05");
    }
    // Each key takes up to 0.3 s; a starved machine may take much longer to run them.
    return xdotool(arguments, 20s + text.size() * 1s);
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

// The managed windows from bottom to top, as the window manager stacks them.
QList<xcb_window_t> stackingOrder()
{
    xcb_connection_t* connection = applicationX11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t property = existingAtom(connection, "_NET_CLIENT_LIST_STACKING");
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    QList<xcb_window_t> windows;
    if (!reply)
        return windows;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        windows.append(ids[i]);
    return windows;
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

// The main window as the application's shell makes it: the root view over the coordinator, and
// the desktop's quit keys in the window.
struct RootWindow {
    explicit RootWindow(test::CoordinatorFixture& f)
        : fixture(f)
    {
        window.setWindowTitle(QStringLiteral("Vantro"));
        window.setFixedSize(ProductRootView::canvasSize);
        ProductRootView::HostActions actions;
        actions.launch = []() -> QCoro::Task<> { co_return; };
        root = new ProductRootView(
            f.c(), std::move(actions), {}, BundledVantroTextDocumentRepository(), f.clock, &window);
        auto* quitKeys = new QShortcut(QKeySequence::Quit, &window);
        quitKeys->setContext(Qt::WindowShortcut);
        QObject::connect(quitKeys, &QShortcut::activated, &window, [this] { ++quits; });
    }

    ~RootWindow()
    {
        // The root's background work ends when the loop resumes it once more.
        delete root;
        test::runFor(200ms);
    }

    // One more turn of the permission poll.
    void poll()
    {
        fixture.clock->advance(ProductWindowActivity::permissionPollInterval);
        test::runFor(100ms);
    }

    test::CoordinatorFixture& fixture;
    QWidget window;
    ProductRootView* root = nullptr;
    int quits = 0;
};

// Counts the keys that reach any object of this process while it lives.
class KeysReceived final : public QObject {
public:
    KeysReceived() { qApp->installEventFilter(this); }
    ~KeysReceived() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        return false;
    }
};

// What the desktop's settings application check finds: whether this desktop has one.
bool desktopHasSettingsPanel()
{
    return LinuxSystemPermissions::settingsCommand(ProductPermissionKind::microphone,
        [](const QString& program) { return QStandardPaths::findExecutable(program); })
        .has_value();
}

// The whole screen, as the X server shows it, into the build tree's screenshots/.
void saveScreen(const QString& name)
{
    test::runFor(300ms);
    const QString directory
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(directory);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
        QDir(directory).filePath(name + QStringLiteral(".png"))));
}

TEST(PermissionRepairOnOpenbox, WithoutASettingsPanelTheSheetSaysWhatToDoAndTheKeyboardComesBackWhenItCloses)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs the X server of the desktop session";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    // What this desktop has to open: the flow is told exactly that.
    if (desktopHasSettingsPanel())
        GTEST_SKIP() << "this desktop has a settings application";

    test::CoordinatorFixture f;
    f.permissions->settingsPanelExists = false;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    ASSERT_EQ(f.c().phase(), ProductPhase::ready());

    RootWindow main(f);
    QWidget& window = main.window;
    ProductRootView* root = main.root;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10'000)) << "the window manager did not activate the window";
    const auto poll = [&] { main.poll(); };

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
    EXPECT_TRUE(test::runUntil([&] { return main.quits == 1; }, 5s)) << "Ctrl+Q reached nothing";
}

// What the editor holds once the person saved it with Ctrl+S, as they press it.
QByteArray savedByTheEditor(const QString& path, const QByteArray& expected)
{
    if (!pressWithControl(QStringLiteral("s")))
        return {};
    QByteArray saved;
    test::runUntil(
        [&] {
            QFile note(path);
            saved = note.open(QIODevice::ReadOnly) ? note.readAll() : QByteArray();
            return saved.trimmed() == expected;
        },
        10s);
    return saved.trimmed();
}

// Vantro's window on the left of the screen and an editor (mousepad) beside it on the right, as
// a person arranges two windows they both use, with the editor in front and the keyboard; the
// product is ready and the microphone works.
class SheetWhileAnotherApplicationIsActive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs the X server of the desktop session";
        for (const char* tool : { "xdotool", "mousepad" }) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        f.permissions->settingsPanelExists = desktopHasSettingsPanel();
        f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
        ASSERT_EQ(f.c().phase(), ProductPhase::ready());
        main = std::make_unique<RootWindow>(f);
        main->window.move(0, 0);
        main->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main->window, 10'000))
            << "the window manager did not activate the window";
        mainWindow = static_cast<xcb_window_t>(main->window.winId());

        ASSERT_TRUE(scratch.isValid());
        notePath = scratch.filePath(QStringLiteral("typed-notes.txt"));
        {
            QFile note(notePath);
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        }
        editor = std::make_unique<test::ChildProgram>(
            QStringLiteral("mousepad"), QStringList { QStringLiteral("--disable-server"), notePath });
        ASSERT_TRUE(test::runUntil(
            [&] {
                QProcess search;
                search.start(QStringLiteral("xdotool"),
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(editor->pid()) });
                if (!search.waitForFinished(5'000))
                    return false;
                editorWindow
                    = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
                return !editorWindow.isEmpty();
            },
            20s))
            << "mousepad did not show its window";
        ASSERT_TRUE(xdotool({ QStringLiteral("windowsize"), QStringLiteral("--sync"), editorWindow,
            QStringLiteral("500"), QStringLiteral("480") }));
        ASSERT_TRUE(xdotool({ QStringLiteral("windowmove"), QStringLiteral("--sync"), editorWindow,
            QStringLiteral("760"), QStringLiteral("40") }));
        turnToTheEditor();
    }

    // The person brings the editor forward: it has the keyboard, for the window manager and for
    // Vantro alike.
    void turnToTheEditor()
    {
        ASSERT_TRUE(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), editorWindow }));
        ASSERT_TRUE(test::runUntil([&] { return editorHasTheKeyboard(); }, 10s)) << whereTheKeyboardIs();
    }

    bool editorHasTheKeyboard()
    {
        const xcb_window_t focus = inputFocus();
        return active.frontmostProcessIdentifier() == editor->pid() && focus != mainWindow
            && (!main->root->permissionRepairSheet()
                || focus != main->root->permissionRepairSheet()->window()->winId())
            && QGuiApplication::focusWindow() == nullptr;
    }

    std::string whereTheKeyboardIs()
    {
        std::ostringstream where;
        where << "focus window " << QGuiApplication::focusWindow() << ", X focus " << inputFocus()
              << ", main window " << mainWindow << ", active process "
              << active.frontmostProcessIdentifier().value_or(-1) << ", editor " << editor->pid()
              << ", application state " << QGuiApplication::applicationState();
        return where.str();
    }

    // The microphone goes while the person works in the editor: the next reading raises the
    // sheet over Vantro's window, and it takes nothing. Its X window.
    xcb_window_t microphoneGoesBehindTheEditor()
    {
        f.permissions->current.microphone = missing;
        main->poll();
        EXPECT_TRUE(test::runUntil([&] { return main->root->permissionRepairSheet() != nullptr; }, 5s));
        if (!main->root->permissionRepairSheet())
            return XCB_NONE;
        const auto sheet = static_cast<xcb_window_t>(main->root->permissionRepairSheet()->window()->winId());
        EXPECT_TRUE(test::runUntil([&] { return isMapped(sheet); }, 5s)) << "the sheet is not on the screen";
        // Time for a window manager that would hand the new window the focus to do so.
        test::runFor(700ms);
        EXPECT_TRUE(editorHasTheKeyboard()) << whereTheKeyboardIs();
        const QList<xcb_window_t> stacking = stackingOrder();
        EXPECT_GT(stacking.indexOf(sheet), stacking.indexOf(mainWindow))
            << "the sheet is not above Vantro's window";
        return sheet;
    }

    // The microphone comes back: the sheet goes by itself.
    void microphoneComesBack(xcb_window_t sheet)
    {
        f.permissions->current.microphone = ready;
        main->poll();
        EXPECT_TRUE(test::runUntil([&] { return main->root->permissionRepairSheet() == nullptr; }, 5s));
        EXPECT_TRUE(test::runUntil([&] { return !isMapped(sheet); }, 5s)) << "the sheet stayed on the screen";
    }

    bool mainHasTheKeyboard()
    {
        return QGuiApplication::focusWindow() == main->window.windowHandle() && inputFocus() == mainWindow;
    }

    // Escape as a person presses it.
    static bool pressEscape()
    {
        return xdotool({ QStringLiteral("keydown"), QStringLiteral("Escape"), QStringLiteral("sleep"),
            QStringLiteral("0.15"), QStringLiteral("keyup"), QStringLiteral("Escape") });
    }

    test::CoordinatorFixture f;
    std::unique_ptr<RootWindow> main;
    xcb_window_t mainWindow = XCB_NONE;
    QTemporaryDir scratch { QDir(qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath()))
                                .filePath(QStringLiteral("typing-XXXXXX")) };
    QString notePath;
    std::unique_ptr<test::ChildProgram> editor;
    QString editorWindow;
    X11ActiveWindow active;
};

// The person types in the editor while the microphone goes (the sheet rises over Vantro's
// window) and comes back (the sheet goes). Every key reaches the editor, before, while and after
// the sheet is up: Vantro's windows take the keyboard neither when the sheet comes nor when it
// goes, and nothing of Vantro receives a key.
TEST_F(SheetWhileAnotherApplicationIsActive, EveryKeyThePersonTypesReachesTheEditor)
{
    KeysReceived keys;
    ASSERT_TRUE(typeAsAPerson(QStringLiteral("before ")));

    const xcb_window_t sheet = microphoneGoesBehindTheEditor();
    ASSERT_NE(sheet, XCB_NONE);
    saveScreen(QStringLiteral("permission-repair-behind-another-application-on-openbox"));
    ASSERT_TRUE(typeAsAPerson(QStringLiteral("while the sheet is up ")));
    EXPECT_TRUE(editorHasTheKeyboard()) << whereTheKeyboardIs();

    microphoneComesBack(sheet);
    test::runFor(500ms);
    EXPECT_TRUE(editorHasTheKeyboard()) << whereTheKeyboardIs();
    ASSERT_TRUE(typeAsAPerson(QStringLiteral("and after")));

    // What the editor received, as it saves it.
    EXPECT_EQ(savedByTheEditor(notePath, "before while the sheet is up and after").toStdString(),
        "before while the sheet is up and after");
    EXPECT_EQ(keys.count, 0) << "keys reached Vantro";
}

// The sheet came while the person worked in the editor; then they turn to it. A click on
// Vantro's window brings the sheet the keyboard and does nothing else there (the window is the
// sheet's until it goes), and the Escape they press closes it, leaving the keyboard to the main
// window. A click on the sheet's own button works at once, and the keyboard goes back to the
// editor they came from; a sheet that comes after that still leaves the keyboard alone. A sheet
// the person opens themselves in Vantro's window (About, from the settings menu) takes the
// keyboard as it opens.
TEST_F(SheetWhileAnotherApplicationIsActive, ASheetIsThePersonsOnceTheyTurnToIt)
{
    // A click on the window behind the sheet, on the language switch.
    xcb_window_t sheet = microphoneGoesBehindTheEditor();
    ASSERT_NE(sheet, XCB_NONE);
    auto* home = main->root->findChild<ProductHomeView*>();
    ASSERT_NE(home, nullptr);
    QAbstractButton* language = home->languageToggle();
    ASSERT_TRUE(clickAt(language->mapToGlobal(language->rect().center())));
    EXPECT_TRUE(test::runUntil([&] { return inputFocus() == sheet; }, 5s)) << whereTheKeyboardIs();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main->root->permissionRepairSheet()->window(), 5'000))
        << "the click on Vantro's window did not bring the sheet the keyboard";
    test::runFor(300ms);
    EXPECT_EQ(f.c().language(), VantroLanguage::simplifiedChinese)
        << "the click reached the window behind the sheet";
    saveScreenOf(main->window, QStringLiteral("permission-repair-after-turning-to-vantro-on-openbox"));
    ASSERT_TRUE(pressEscape());
    EXPECT_TRUE(test::runUntil([&] { return !f.c().isPermissionRepairPresented(); }, 5s))
        << "Escape reached nothing";
    EXPECT_TRUE(test::runUntil([&] { return !isMapped(sheet); }, 5s));
    EXPECT_TRUE(test::runUntil([&] { return mainHasTheKeyboard(); }, 5s)) << whereTheKeyboardIs();

    // A click on the sheet's own button, the sheet having come behind the editor again: it goes,
    // and the next keys reach the editor.
    microphoneComesBack(sheet);
    turnToTheEditor();
    sheet = microphoneGoesBehindTheEditor();
    ASSERT_NE(sheet, XCB_NONE);
    auto* repair = static_cast<PermissionRepairView*>(main->root->permissionRepairSheet());
    QAbstractButton* cancel = repair->dialog()->cancelButton();
    ASSERT_TRUE(clickAt(cancel->mapToGlobal(cancel->rect().center())));
    EXPECT_TRUE(test::runUntil([&] { return !f.c().isPermissionRepairPresented(); }, 5s))
        << "the click on the sheet's button was lost";
    EXPECT_TRUE(test::runUntil([&] { return !isMapped(sheet); }, 5s));
    EXPECT_TRUE(test::runUntil([&] { return editorHasTheKeyboard(); }, 5s)) << whereTheKeyboardIs();
    KeysReceived keys;
    ASSERT_TRUE(typeAsAPerson(QStringLiteral("back in the editor")));
    EXPECT_EQ(savedByTheEditor(notePath, "back in the editor").toStdString(), "back in the editor");

    // The next sheet that comes while the person types leaves the keyboard alone too.
    microphoneComesBack(sheet);
    sheet = microphoneGoesBehindTheEditor();
    ASSERT_NE(sheet, XCB_NONE);
    ASSERT_TRUE(typeAsAPerson(QStringLiteral(" again")));
    microphoneComesBack(sheet);
    EXPECT_EQ(
        savedByTheEditor(notePath, "back in the editor again").toStdString(), "back in the editor again");
    EXPECT_EQ(keys.count, 0) << "keys reached Vantro";

    // About, opened by the person from the settings menu with one click, coming from the editor.
    QAbstractButton* about = home->settingsMenu()->rows().at(3);
    ASSERT_TRUE(clickAt(about->mapToGlobal(about->rect().center())));
    ASSERT_TRUE(test::runUntil([&] { return main->root->readerSheet() != nullptr; }, 5s))
        << "the click did not open About";
    QWidget* reader = main->root->readerSheet()->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(reader, 10'000)) << "the sheet the person opened has no keyboard";
    EXPECT_TRUE(
        test::runUntil([&] { return inputFocus() == static_cast<xcb_window_t>(reader->winId()); }, 5s));
    saveScreen(QStringLiteral("sheet-opened-in-the-active-window-on-openbox"));
    ASSERT_TRUE(pressEscape());
    EXPECT_TRUE(test::runUntil([&] { return main->root->readerSheet() == nullptr; }, 5s))
        << "Escape reached nothing";
    EXPECT_TRUE(test::runUntil([&] { return mainHasTheKeyboard(); }, 5s)) << whereTheKeyboardIs();
}

} // namespace
} // namespace vantro
