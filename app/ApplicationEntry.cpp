#include "ApplicationEntry.h"

#include "MainWindow.h"
#include "ProductMenuView.h"

#include "App/DeferredQuit.h"
#include "App/ProductRuntime.h"
#include "App/QuitSignalWatcher.h"
#include "App/SingleInstance.h"
#include "Platform/Appearance/SystemColorSchemeSource.h"
#include "Platform/Display/X11CompositorPresence.h"
#include "Product/ProductCoordinator.h"
#include "Support/ProcessHardening.h"
#include "Support/Spawn.h"
#include "UI/Appearance.h"
#include "UI/LanguageScope.h"
#include "UI/VantroFontRegistry.h"
#include "UI/WindowShape.h"

#ifdef VANTRO_TESTING
#include "Authentication/SessionManager.h"
#endif

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QProcessEnvironment>
#include <QSessionManager>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

#include <unistd.h>

namespace vantro {

namespace {

// However long the termination work takes, the process is gone this long after a quit.
constexpr std::chrono::seconds quitDeadline { 5 };

QString text(VantroLanguage language, QStringView zh, QStringView en)
{
    return (language == VantroLanguage::english ? en : zh).toString();
}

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

} // namespace

int runApplication(int argc, char** argv, const std::function<ApplicationOptions()>& makeOptions)
{
#ifndef VANTRO_TESTING
    // A crash must not leave audio, transcripts or tokens on disk in a core file. Builds with
    // the test-only switches keep core dumps for debugging.
    disableCoreDumps();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantro"));
    QApplication::setOrganizationDomain(QStringLiteral("halvorane.com"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Outcome::primary:
        break;
    case SingleInstance::Outcome::forwarded:
        return 0;
    case SingleInstance::Outcome::unresponsive:
        SingleInstance::reportUnresponsive();
        return 1;
    }

    // A missing font leaves the system's fallback fonts in charge; start-up goes on.
    VantroFontRegistry::registerBundledFont();
    const std::unique_ptr<ColorSchemeSource> colorScheme = makeSystemColorSchemeSource();
    Appearance appearance(colorScheme.get());
    appearance.install();
    // Frameless windows take a shape on a desktop without a compositor.
    WindowShape::setCompositorPresence(std::make_shared<X11CompositorPresence>());

    const ApplicationOptions options = makeOptions();
    // The environment is passed along, and nothing in it changes what is built.
    std::unique_ptr<ProductRuntime> runtime
        = ProductRuntime::bootstrap(options.information, QProcessEnvironment::systemEnvironment());

    DeferredQuit quit([] {
#ifdef VANTRO_TESTING
        // Test builds only: the moment the termination work is done, for tests that time it.
        qInfo("vantro: termination done");
#endif
        QCoreApplication::exit(0);
    });
    Task<> launch;
    // The first time the window is shown, the runtime's termination becomes part of every quit,
    // and the runtime launches once. The launch waits for the next turn of the event loop: the
    // show event comes before the window is mapped, and the launch's first steps (the keyring,
    // the audio server, the network) are not needed for the window to appear.
    MainWindow window(*runtime, options.content, [&] {
        quit.setTerminationHandler([&runtime]() -> QCoro::Task<> { co_await runtime->terminate(); });
        QTimer::singleShot(0, &app, [&] {
            launch = spawn([&runtime](std::stop_token) -> QCoro::Task<> {
                co_await runtime->launch();
#ifdef VANTRO_TESTING
                qInfo("vantro: launch done");
                plantUnsavedCredentialIfAsked(*runtime);
#endif
            });
        });
    });
    LanguageScope* scope = LanguageScope::apply(&window, runtime->coordinator().language());

    // The tray icon gets its picture and appears once the window is on screen: drawing the icon
    // and asking for the tray are not needed for the window's first appearance.
    QSystemTrayIcon tray;
    QMenu trayMenu;
    QAction* openAction = trayMenu.addAction(QString());
    QAction* quitAction = trayMenu.addAction(QString());
    tray.setContextMenu(&trayMenu);
    const auto refresh = [&] {
        const VantroLanguage language = runtime->coordinator().language();
        scope->setLanguage(language);
        openAction->setText(text(language, u"打开 Vantro", u"Open Vantro"));
        quitAction->setText(text(language, u"退出 Vantro", u"Quit Vantro"));
    };
    refresh();
    QObject::connect(runtime.get(), &ProductRuntime::changed, &window, refresh);

    const auto requestQuit = [&quit] {
        // The deadline holds even when the termination work hangs.
        static bool armed = false;
        if (!armed) {
            armed = true;
            QTimer::singleShot(quitDeadline, [] { ::_exit(0); });
        }
        quit.requestQuit();
    };
    QObject::connect(openAction, &QAction::triggered, &window, [&] { window.present(); });
    QObject::connect(quitAction, &QAction::triggered, &quit, requestQuit);
    // The desktop's quit keys (Ctrl+Q) in the main window, as the tray panel's quit row shows.
    auto* quitShortcut = new QShortcut(QKeySequence::Quit, &window);
    quitShortcut->setContext(Qt::WindowShortcut);
    QObject::connect(quitShortcut, &QShortcut::activated, &quit, requestQuit);
    QObject::connect(runtime.get(), &ProductRuntime::quitRequested, &quit, requestQuit);
    // A click on the tray icon shows the tray panel by it; its rows open the window and quit. The
    // context menu above stays for desktops whose tray offers only a menu.
    ProductMenuView menu(
        *runtime, [&window] { window.present(); }, requestQuit);
    QObject::connect(
        &tray, &QSystemTrayIcon::activated, &menu, [&](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                menu.activate(tray.geometry());
        });
    QObject::connect(&instance, &SingleInstance::showRequested, &window, [&] { window.present(); });
    QuitSignalWatcher signals;
    QObject::connect(&signals, &QuitSignalWatcher::quitRequested, &quit, requestQuit);
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &quit, [&](QSessionManager&) { requestQuit(); });

    window.present();
    tray.setIcon(QIcon(QStringLiteral(":/artwork/VantroLogoSymbol.svg")));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.show();
    const int code = app.exec();
    launch.cancel();
    return code;
}

} // namespace vantro
