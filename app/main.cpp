// Vantro's entry point: one process per desktop session, the composition root, the main
// window and the tray, and a quit that always lets the runtime finish first.
#include "App/DeferredQuit.h"
#include "App/ProductRuntime.h"
#include "App/ProductionDictationRuntime.h"
#include "App/QuitSignalWatcher.h"
#include "App/SingleInstance.h"
#include "Platform/Appearance/PortalColorSchemeSource.h"
#include "Product/ProductConfigurationLoader.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductPresentation.h"
#include "Support/ProcessHardening.h"
#include "UI/Appearance.h"
#include "UI/VantroFontRegistry.h"
#include "UI/LanguageScope.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <unistd.h>

using namespace vantro;

namespace {

// However long the termination work takes, the process is gone this long after a quit.
constexpr std::chrono::seconds quitDeadline { 5 };

QString text(VantroLanguage language, QStringView zh, QStringView en)
{
    return (language == VantroLanguage::english ? en : zh).toString();
}

void showWindow(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char** argv)
{
#ifndef VANTRO_TESTING
    // A crash must not leave audio, transcripts or tokens on disk in a core file. Builds
    // with the test-only switches keep core dumps for debugging.
    vantro::disableCoreDumps();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantro"));
    QApplication::setOrganizationDomain(QStringLiteral("halvorane.com"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.claim() == SingleInstance::Outcome::forwarded)
        return 0;

    // A missing font leaves the system's fallback fonts in charge; start-up goes on.
    VantroFontRegistry::registerBundledFont();
    PortalColorSchemeSource colorScheme;
    Appearance appearance(&colorScheme);
    appearance.install();

    const std::optional<ProductConfiguration> configuration
        = ProductConfigurationLoader::load(ProductConfigurationLoader::bundleInformation());
    // Only the runtime without a service exists so far; a configured build shows its window
    // without one until the production runtime is composed.
    std::unique_ptr<ProductRuntime> runtime;
    if (!configuration)
        runtime = ProductRuntime::unavailable();

    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    window.setWindowTitle(QStringLiteral("Vantro"));
    window.setFixedSize(720, 560);
    LanguageScope* scope = LanguageScope::apply(
        &window, runtime ? runtime->coordinator().language() : VantroLanguage::simplifiedChinese);
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLabel(&window);
    auto* detail = new QLabel(&window);
    title->setAlignment(Qt::AlignCenter);
    detail->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addStretch();

    QSystemTrayIcon tray(QIcon(QStringLiteral(":/artwork/VantroLogoSymbol.svg")));
    QMenu trayMenu;
    QAction* openAction = trayMenu.addAction(QString());
    QAction* quitAction = trayMenu.addAction(QString());
    tray.setContextMenu(&trayMenu);

    const auto refresh = [&] {
        const VantroLanguage language = scope->language();
        openAction->setText(text(language, u"打开 Vantro", u"Open Vantro"));
        quitAction->setText(text(language, u"退出 Vantro", u"Quit Vantro"));
        if (!runtime)
            return;
        const ProductMenuPresentation status = ProductPresentation::menu(
            runtime->coordinator().phase(), QString(), runtime->dictation().state(), language);
        title->setText(status.statusTitle);
        detail->setText(status.statusDetail);
        tray.setToolTip(status.statusTitle);
    };
    refresh();
    if (runtime) {
        QObject::connect(&runtime->coordinator(), &ProductCoordinator::changed, &window, [&] {
            scope->setLanguage(runtime->coordinator().language());
            refresh();
        });
    }

    DeferredQuit quit([] { QCoreApplication::exit(0); });
    if (runtime) {
        quit.setTerminationHandler([&runtime]() -> QCoro::Task<> {
            runtime->terminate();
            co_return;
        });
    }
    const auto requestQuit = [&quit] {
        // The deadline holds even when the termination work hangs.
        static bool armed = false;
        if (!armed) {
            armed = true;
            QTimer::singleShot(quitDeadline, [] { ::_exit(0); });
        }
        quit.requestQuit();
    };

    QObject::connect(openAction, &QAction::triggered, &window, [&] { showWindow(window); });
    QObject::connect(quitAction, &QAction::triggered, &quit, requestQuit);
    QObject::connect(
        &tray, &QSystemTrayIcon::activated, &window, [&](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                showWindow(window);
        });
    QObject::connect(&instance, &SingleInstance::showRequested, &window, [&] { showWindow(window); });
    QuitSignalWatcher signals;
    QObject::connect(&signals, &QuitSignalWatcher::quitRequested, &quit, requestQuit);
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &quit, [&](QSessionManager&) { requestQuit(); });

    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.show();
    showWindow(window);
    const int code = app.exec();
    runtime.reset();
    return code;
}
