#pragma once

#include "Product/ProductMenuPresentation.h"

#include "Support/Clock.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class LanguageScope;
class MonotonicClock;
class ProductMenuPanelWindow;
class ProductRuntime;

// The tray's panel over the runtime: the panel's presentation is built from the product phase,
// the status centre's status text, the dictation state and the interface language, and kept
// current (texts and language) while the runtime changes. Its rows open the main window and
// quit, and the quit keys (Ctrl+Q) quit too; each closes the panel before it acts.
class ProductMenuView final : public QObject {
public:
    // How long after the panel closed a click on the tray icon is still the click that closed it.
    static constexpr Clock::Duration closingClickWindow = std::chrono::milliseconds(300);

    // `clock` (the system's monotonic clock unless given) times the closing click; it must
    // outlive the view.
    ProductMenuView(ProductRuntime& runtime, std::function<void()> openApp, std::function<void()> quit,
        QObject* parent = nullptr, const MonotonicClock* clock = nullptr);
    ~ProductMenuView() override;

    // What the panel shows for the runtime's state now.
    static ProductMenuPresentation presentation(ProductRuntime& runtime);

    // A click on the tray icon (its geometry; empty when the tray gives none): shows the panel
    // by the icon, or closes it when it is open. The click that closed the open popup on its
    // way to the icon counts as that closing, so a second click on the icon closes the panel
    // rather than showing it again.
    void activate(const QRect& trayIcon);

    ProductMenuPanelWindow* window() const { return m_window.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    ProductRuntime& m_runtime;
    std::unique_ptr<ProductMenuPanelWindow> m_window;
    LanguageScope* m_scope = nullptr;
    const MonotonicClock& m_clock;
    // When the panel last closed other than by a tray click; empty once that closing was used.
    std::optional<Clock::Instant> m_hiddenAt;
};

} // namespace vantro
