/*
 * Toggles the tray panel on clicks of the tray icon and keeps what it shows in step with the
 * runtime. Each change the runtime announces, and each opening, reads the coordinator and the
 * dictation state afresh and hands the result to the panel's view. An event filter notes when the
 * panel hides, and activate() uses that time to tell a click that closed the panel from one meant
 * to open it.
 */
#include "ProductMenuView.h"

#include "App/ProductRuntime.h"
#include "App/ProductionDictationRuntime.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductPresentation.h"
#include "Support/SystemMonotonicClock.h"
#include "UI/LanguageScope.h"
#include "UI/ProductMenuPanelView.h"
#include "UI/ProductMenuPanelWindow.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>

#include <utility>

namespace vantro {

ProductMenuView::ProductMenuView(ProductRuntime& runtime, std::function<void()> openApp,
    std::function<void()> quit, QObject* parent, const MonotonicClock* clock)
    : QObject(parent)
    , m_runtime(runtime)
    , m_window(std::make_unique<ProductMenuPanelWindow>(presentation(runtime), std::move(openApp), quit))
    , m_clock(clock ? *clock : SystemMonotonicClock::shared())
{
    m_scope = LanguageScope::apply(m_window.get(), runtime.coordinator().language());
    // The quit row names the desktop's quit keys: they quit from the panel too, the same way.
    auto* quitKeys = new QShortcut(QKeySequence::Quit, m_window.get());
    quitKeys->setContext(Qt::WindowShortcut);
    connect(quitKeys, &QShortcut::activated, this, [this, quit = std::move(quit)] {
        m_window->hide();
        if (quit)
            quit();
    });
    m_window->installEventFilter(this);
    connect(&runtime, &ProductRuntime::changed, this, [this] { refresh(); });
}

ProductMenuView::~ProductMenuView() = default;

// Touches no member, so the constructor can call it while m_window is still being initialised.
ProductMenuPresentation ProductMenuView::presentation(ProductRuntime& runtime)
{
    ProductCoordinator& coordinator = runtime.coordinator();
    return ProductPresentation::menu(coordinator.phase(), coordinator.homePresentation().status,
        runtime.dictation().state(), coordinator.language());
}

void ProductMenuView::activate(const QRect& trayIcon)
{
    if (m_window->isVisible()) {
        // hide() runs the event filter before it returns, which sets m_hiddenAt; the reset must
        // therefore follow it.
        m_window->hide();
        // Closed by this click itself: the next click opens it again at once.
        m_hiddenAt.reset();
        return;
    }
    const std::optional<Clock::Instant> hiddenAt = std::exchange(m_hiddenAt, std::nullopt);
    // The press may already have hidden the panel before this activation arrives; without this
    // check the same click would reopen it.
    if (hiddenAt && m_clock.now() - *hiddenAt < closingClickWindow)
        return;
    refresh();
    m_window->showNear(trayIcon);
}

bool ProductMenuView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Hide)
        m_hiddenAt = m_clock.now();
    return QObject::eventFilter(watched, event);
}

void ProductMenuView::refresh()
{
    m_scope->setLanguage(m_runtime.coordinator().language());
    m_window->view()->setPresentation(presentation(m_runtime));
}

} // namespace vantro
