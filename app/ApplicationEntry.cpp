#include "ApplicationEntry.h"

#include "MainWindow.h"
#include "ProductMenuView.h"

#include "App/DeferredQuit.h"
#include "App/ProductRuntime.h"
#include "App/QuitSignalWatcher.h"
#include "App/SingleInstance.h"
#include "Authentication/AuthenticationDiagnosticLogger.h"
#include "Platform/Appearance/FontConfigurationPreload.h"
#include "Platform/Appearance/SystemColorSchemeSource.h"
#include "Platform/Audio/AudioServerConnection.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Display/X11CompositorPresence.h"
#include "Product/ProductConfigurationLoader.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductPresentation.h"
#include "Support/DiagnosticOutput.h"
#include "Support/LogFile.h"
#include "Support/ProcessHardening.h"
#include "Support/Spawn.h"
#include "Support/SystemMonotonicClock.h"
#include "Support/SystemWallClock.h"
#include "Support/Worker.h"
#include "UI/Appearance.h"
#include "UI/LanguageScope.h"
#include "UI/ThemedMenu.h"
#include "UI/VantroFontRegistry.h"
#include "UI/WindowShape.h"

#ifdef VANTRO_TESTING
#include "Authentication/SessionManager.h"
#endif

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeySequence>
#include <QProcessEnvironment>
#include <QSessionManager>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

namespace vantro {

namespace {

// Once the termination work has ended (or its bound, ProductRuntime::terminationBound, has
// passed), the process is gone within this, however long tearing it down takes.
constexpr std::chrono::seconds teardownDeadline { 5 };
// The exit status of a process whose teardown the deadline cut short: whatever was still being
// torn down did not finish, which a caller (a session manager, a script, an update's relaunch)
// must not take for a clean end.
constexpr int teardownCutShortStatus = 3;
// The user's copy is handed on at the quit, before the teardown's end cuts anything short.
static_assert(X11ClipboardSelection::handOverBound + X11ClipboardSelection::keeperBound < teardownDeadline);

// --- test hooks -----------------------------------------------------------------------------

#ifdef VANTRO_TESTING
// Test builds only: once the launch has finished, the session manager holds a credential it
// could not save, as after a refresh whose save the keyring refused. Its refresh token is the
// value of VANTRO_TESTING_UNSAVED_CREDENTIAL. Lets a test see what termination writes.
void plantUnsavedCredentialIfAsked(ProductRuntime& runtime)
{
    const QString token = qEnvironmentVariable("VANTRO_TESTING_UNSAVED_CREDENTIAL");
    SessionManager* session = runtime.sessionManagerForTesting();
    if (token.isEmpty() || session == nullptr)
        return;
    session->plantUnsavedCredentialForTesting(
        StoredRefreshCredential { SecretString(token), QStringLiteral("planted-session"), std::nullopt });
    qInfo("vantro: unsaved credential planted");
}
#endif

// Test builds only: the launch has finished, for tests that wait for it.
void launchDone([[maybe_unused]] ProductRuntime& runtime)
{
#ifdef VANTRO_TESTING
    qInfo("vantro: launch done");
    plantUnsavedCredentialIfAsked(runtime);
#endif
}

#ifdef VANTRO_TESTING
// Test builds only: when the first quit request reached the shell.
QElapsedTimer& quitRequestedAt()
{
    static QElapsedTimer requested;
    return requested;
}
#endif

// Test builds only: the quit request has reached the shell, and the termination work begins.
void quitRequested()
{
#ifdef VANTRO_TESTING
    if (!quitRequestedAt().isValid())
        quitRequestedAt().start();
#endif
}

// Test builds only: with VANTRO_TESTING_HOLD_TEARDOWN set, the teardown after the event loop
// hangs (as a destructor waiting for something that never comes would), so that a test sees
// what the teardown deadline does with it.
void holdTeardownIfAsked()
{
#ifdef VANTRO_TESTING
    if (qEnvironmentVariableIsSet("VANTRO_TESTING_HOLD_TEARDOWN")) {
        qInfo("vantro: holding the teardown");
        std::this_thread::sleep_for(teardownDeadline * 4);
    }
#endif
}

// Test builds only: the moment the termination work is done and how long it took from the quit
// request, for tests that time it. Timed in here, the figure leaves out how long the event loop
// took to come to the request, which on a busy machine says more about the machine.
void terminationDone()
{
#ifdef VANTRO_TESTING
    const qint64 took = quitRequestedAt().isValid() ? quitRequestedAt().elapsed() : -1;
    qInfo("vantro: termination done in %lld ms", static_cast<long long>(took));
#endif
}

// --- process ----------------------------------------------------------------------------------

// Ends the process teardownDeadline from now unless it has ended by then, with
// teardownCutShortStatus. A thread of its own keeps the promise when the main thread is stuck in
// a destructor; armed once.
void armTeardownDeadline()
{
    static std::once_flag armed;
    std::call_once(armed, [] {
        std::thread([] {
            std::this_thread::sleep_for(teardownDeadline);
            // Nothing that takes a lock the stuck thread may hold: a plain write, then the end.
            static constexpr char said[] = "vantro: the teardown did not end in time\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, sizeof said - 1);
            ::_exit(teardownCutShortStatus);
        }).detach();
    });
}

void configureApplication()
{
    QApplication::setApplicationName(QStringLiteral("Vantro"));
    QApplication::setOrganizationDomain(QStringLiteral("halvorane.com"));
    QApplication::setQuitOnLastWindowClosed(false);
}

// Empty when this process is the desktop session's one instance; else its exit code: 0 once the
// first instance was asked to show its window, 1 when it did not answer.
std::optional<int> claimInstance(SingleInstance& instance)
{
    switch (instance.claim()) {
    case SingleInstance::Outcome::primary:
        break;
    case SingleInstance::Outcome::forwarded:
        return 0;
    case SingleInstance::Outcome::unresponsive:
        SingleInstance::reportUnresponsive();
        return 1;
    }
    return std::nullopt;
}

// The look every window shares: the appearance that follows the desktop's colour scheme, and the
// shape frameless windows take on a desktop without a compositor.
struct DesktopLook {
    DesktopLook()
        : colorScheme(makeSystemColorSchemeSource())
        , appearance(colorScheme.get())
    {
        appearance.install();
        WindowShape::setCompositorPresence(std::make_shared<X11CompositorPresence>());
    }

    const std::unique_ptr<ColorSchemeSource> colorScheme;
    Appearance appearance;
};

// --- windows, tray and quit -------------------------------------------------------------------

// What the user sees of the running product, and every way to quit it: the main window, the tray
// icon with its menu and its panel, and a quit from the tray, Ctrl+Q, the runtime, SIGTERM or
// SIGINT, or the end of the session. Each takes the windows and the tray icon away at once, lets
// the runtime terminate first (for at most ProductRuntime::terminationBound) and then ends the
// process within teardownDeadline.
class ApplicationShell {
public:
    ApplicationShell(QApplication& app, ProductRuntime& runtime, const MainWindowContentFactory& content,
        SingleInstance& instance);

    // Shows the window and the tray icon and runs the event loop; the exit code.
    int exec();

private:
    void windowFirstShown();
    void buildTrayMenu();
    void refreshLanguage();
    void connectQuitRequests(SingleInstance& instance);
    void requestQuit();
    void dismissWindows();

    QApplication& m_app;
    ProductRuntime& m_runtime;
    DeferredQuit m_quit;
    Task<> m_launch;
    MainWindow m_window;
    LanguageScope* const m_scope;
    QSystemTrayIcon m_tray;
    // The context menu follows the appearance like every other surface.
    ThemedMenu m_trayMenu;
    QAction* m_openAction = nullptr;
    QAction* m_quitAction = nullptr;
    // Built after the tray menu's language follows the runtime, in that order.
    std::unique_ptr<ProductMenuView> m_menu;
    std::unique_ptr<QuitSignalWatcher> m_signals;
};

ApplicationShell::ApplicationShell(QApplication& app, ProductRuntime& runtime,
    const MainWindowContentFactory& content, SingleInstance& instance)
    : m_app(app)
    , m_runtime(runtime)
    , m_quit(
          [] {
              terminationDone();
              armTeardownDeadline();
              QCoreApplication::exit(0);
          },
          ProductRuntime::terminationBound, std::make_shared<SystemMonotonicClock>())
    , m_window(runtime, content, [this] { windowFirstShown(); })
    , m_scope(LanguageScope::apply(&m_window, runtime.coordinator().language()))
{
    buildTrayMenu();
    connectQuitRequests(instance);
}

// The first time the window is shown, the runtime's termination becomes part of every quit, and
// the runtime launches once. The launch waits for the next turn of the event loop: the show event
// comes before the window is mapped, and the launch's first steps (the keyring, the audio server,
// the network) are not needed for the window to appear.
void ApplicationShell::windowFirstShown()
{
    m_quit.setTerminationHandler([this]() -> QCoro::Task<> { co_await m_runtime.terminate(); });
    QTimer::singleShot(0, &m_app, [this] {
        m_launch = spawn([this](std::stop_token) -> QCoro::Task<> {
            co_await m_runtime.launch();
            launchDone(m_runtime);
        });
    });
}

void ApplicationShell::buildTrayMenu()
{
    m_openAction = m_trayMenu.addAction(QString());
    m_quitAction = m_trayMenu.addAction(QString());
    m_tray.setContextMenu(&m_trayMenu);
    refreshLanguage();
    QObject::connect(&m_runtime, &ProductRuntime::changed, &m_window, [this] { refreshLanguage(); });
}

void ApplicationShell::refreshLanguage()
{
    const VantroLanguage language = m_runtime.coordinator().language();
    m_scope->setLanguage(language);
    const ProductScreenTexts::TrayPanel commands = ProductPresentation::screenTexts(language).trayPanel;
    m_openAction->setText(commands.open);
    m_quitAction->setText(commands.quit);
}

void ApplicationShell::connectQuitRequests(SingleInstance& instance)
{
    const auto requestQuit = [this] { this->requestQuit(); };
    const auto present = [this] { m_window.present(); };
    QObject::connect(m_openAction, &QAction::triggered, &m_window, present);
    QObject::connect(m_quitAction, &QAction::triggered, &m_quit, requestQuit);
    // The desktop's quit keys (Ctrl+Q) in the main window, as the tray panel's quit row shows.
    auto* quitShortcut = new QShortcut(QKeySequence::Quit, &m_window);
    quitShortcut->setContext(Qt::WindowShortcut);
    QObject::connect(quitShortcut, &QShortcut::activated, &m_quit, requestQuit);
    QObject::connect(&m_runtime, &ProductRuntime::quitRequested, &m_quit, requestQuit);
    // A click on the tray icon shows the tray panel by it; its rows open the window and quit. The
    // context menu above stays for desktops whose tray offers only a menu.
    m_menu = std::make_unique<ProductMenuView>(m_runtime, present, requestQuit);
    QObject::connect(
        &m_tray, &QSystemTrayIcon::activated, m_menu.get(), [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_menu->activate(m_tray.geometry());
        });
    QObject::connect(&instance, &SingleInstance::showRequested, &m_window, present);
    m_signals = std::make_unique<QuitSignalWatcher>();
    QObject::connect(m_signals.get(), &QuitSignalWatcher::quitRequested, &m_quit, requestQuit);
    QObject::connect(&m_app, &QGuiApplication::commitDataRequest, &m_quit,
        [this](QSessionManager&) { this->requestQuit(); });
}

void ApplicationShell::requestQuit()
{
    quitRequested();
    dismissWindows();
    m_quit.requestQuit();
}

// The user asked to quit: nothing of the product stays on screen while the termination work
// (which may wait for the keyring) goes on unseen.
void ApplicationShell::dismissWindows()
{
    m_tray.hide();
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
}

// The tray icon gets its picture and appears once the window is on screen: drawing the icon and
// asking for the tray are not needed for the window's first appearance. It is shown whether or
// not a tray host runs now: a shown icon embeds itself in whichever host appears later (a panel
// that starts after Vantro, or one that restarts), and until then the window stays reachable
// through a second start.
int ApplicationShell::exec()
{
    m_window.present();
    m_tray.setIcon(QIcon(QStringLiteral(":/artwork/VantroLogoSymbol.svg")));
    m_tray.show();
    const int code = m_app.exec();
    m_launch.cancel();
    // However the loop ended, whatever is torn down from here has the deadline.
    armTeardownDeadline();
    return code;
}

// The product's diagnostic lines go to its log file, next to the sign-in records, stamped with
// the version and the running build the information dictionary names.
void writeDiagnosticsToLogFile(DiagnosticOutput& output, const QJsonObject& information)
{
    const auto text = [&information](const QString& key) {
        const QJsonValue value = information.value(key);
        return value.isString() ? value.toString() : QStringLiteral("unknown");
    };
    output.writeTo(LogFile(AuthenticationDiagnosticLogger::defaultFileURL(),
                       AuthenticationDiagnosticLogger::productionMaximumBytes),
        text(QStringLiteral("CFBundleShortVersionString")), text(QStringLiteral("CFBundleVersion")),
        std::shared_ptr<const WallClock>(&SystemWallClock::shared(), [](const WallClock*) {}));
}

} // namespace

int runApplication(int argc, char** argv, const std::function<ApplicationOptions()>& makeOptions)
{
    // Before anything can log: the terminal that started Vantro stays quiet unless --verbose
    // asks otherwise.
    DiagnosticOutput diagnostics(DiagnosticOutput::verboseRequested(argc, argv));
#ifndef VANTRO_TESTING
    // A crash must not leave audio, transcripts or tokens on disk in a core file. Builds with
    // the test-only switches keep core dumps for debugging.
    disableCoreDumps();
#endif
    // Loads while the platform plug-in starts; the first window's text needs it.
    FontConfigurationPreload fontConfiguration;
    QApplication app(argc, argv);
    configureApplication();
    SingleInstance instance;
    const std::optional<int> exitCode = claimInstance(instance);
    // Ended before the application object can go.
    fontConfiguration.wait();
    if (exitCode)
        return *exitCode;

    // A missing font leaves the system's fallback fonts in charge; start-up goes on.
    VantroFontRegistry::registerBundledFont();
    const DesktopLook look;
    const ApplicationOptions options = makeOptions();
    // The build that runs is the installed tree's, whatever dictionary the program was given.
    const QJsonObject information = ProductConfigurationLoader::withInstalledBuild(options.information);
    writeDiagnosticsToLogFile(diagnostics, information);
    int code = 0;
    {
        // The environment is passed along, and nothing in it changes what is built.
        const std::unique_ptr<ProductRuntime> runtime
            = ProductRuntime::bootstrap(information, QProcessEnvironment::systemEnvironment());
        ApplicationShell shell(app, *runtime, options.content, instance);
        code = shell.exec();
        holdTeardownIfAsked();
    }
    // The runtime has gone, and with it the audio server's connection (its loop thread stopped)
    // unless a worker's job still holds it. The workers' last jobs run to their end here, while
    // the application object can still take what they post; nothing runs on another thread
    // once it goes.
    Worker::joinAll();
    Q_ASSERT_X(runningAudioServerLoops() == 0, "runApplication",
        "the audio server's loop outlived the runtime and could post to a destroyed application");
    return code;
}

} // namespace vantro
