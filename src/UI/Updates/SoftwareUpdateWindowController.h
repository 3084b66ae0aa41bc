#pragma once

#include "Support/VantroLanguage.h"
#include "UI/FloatingWindow.h"
#include "Updates/SoftwareUpdatePhase.h"
#include "Updates/SoftwareUpdatePresenting.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class SoftwareUpdateCoordinator;

// Shows the coordinator's phase in the 560 × 360 floating update window, binds the window's two
// buttons to the coordinator (by phase and requirement) and keeps the window's language equal
// to the interface language. The window is created on the first phase and hidden, not
// destroyed, when no phase is shown.
//
// The window is brought forward and given the focus only when it appears or the phase changes
// case, never for a progress report, and never while a dictation is running: taking the focus
// then would send the dictated text to the result-fallback window instead of the user's field.
// A shortcut press the update refused brings the shown window up again, without the focus.
class SoftwareUpdateWindowController final : public SoftwareUpdatePresenting {
public:
    using LanguageProvider = std::function<VantroLanguage()>;
    using BusyProvider = std::function<bool()>;
    // Shows the window, raises it and gives it the focus.
    using Activator = std::function<void(QWidget& window)>;

    // `window` replaces the one the controller would create on the first phase, `activate` the
    // desktop's way of bringing a window forward (tests).
    SoftwareUpdateWindowController(std::shared_ptr<SoftwareUpdateCoordinator> coordinator,
        LanguageProvider languageProvider, bool ordersWindow, BusyProvider dictationIsBusy = {},
        std::unique_ptr<FloatingWindow> window = nullptr, Activator activate = {});
    ~SoftwareUpdateWindowController() override;

    void present(const std::optional<SoftwareUpdatePhase>& phase) override;
    void refreshLanguage(VantroLanguage language) override;
    void requestAttention() override;

    FloatingWindow* window() const { return m_windowCreated ? m_window.get() : nullptr; }
    VantroLanguage language() const { return m_language; }

    static constexpr QSize windowSize { 560, 360 };

    // The secondary button for a phase: skip, cancel, install later or close a regular update;
    // quit when idle for a required one; nothing while installing.
    static void performSecondary(SoftwareUpdateCoordinator& coordinator, const SoftwareUpdatePhase& phase);
    static void performPrimary(SoftwareUpdateCoordinator& coordinator, const SoftwareUpdatePhase& phase);

private:
    void bringForward();
    void showWithoutFocus();

    std::shared_ptr<SoftwareUpdateCoordinator> m_coordinator;
    LanguageProvider m_languageProvider;
    bool m_ordersWindow;
    BusyProvider m_dictationIsBusy;
    Activator m_activate;
    std::unique_ptr<FloatingWindow> m_window;
    bool m_windowCreated = false;
    VantroLanguage m_language;
    std::optional<SoftwareUpdatePhase::Kind> m_shownKind;
};

} // namespace vantro
