#pragma once

#include "Diagnostics/DiagnosticReportPresenting.h"
#include "UI/DiagnosticReportView.h"
#include "UI/FloatingWindow.h"
#include "Support/VantroLanguage.h"

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class FocusedScreenLocating;

// Shows the consent view of each state in the report window: the window is made on the first
// state, gets a freshly built view (with a fresh action gate) for every state, is centred on the
// screen that holds the focus only when it was not visible, and is hidden (kept for next time)
// for no state.
//
// The window is raised and activated only when it first appears or its state's kind changes,
// and never while a dictation is busy: taking the focus then would pull the dictated text into
// this window instead of the field the user dictates into. Main thread.
class DiagnosticReportWindowController final : public DiagnosticReportPresenting {
public:
    // Shows the window, raises it and gives it the focus.
    using Activator = std::function<void(QWidget& window)>;

    // `activate` replaces the desktop's way of bringing a window forward, `screens` the way the
    // focused screen is found (tests).
    DiagnosticReportWindowController(std::function<VantroLanguage()> languageProvider,
        DiagnosticReportControllerActions actions, std::function<bool()> isDictationBusy = {},
        Activator activate = {}, std::shared_ptr<const FocusedScreenLocating> screens = {});
    ~DiagnosticReportWindowController() override;

    void present(const std::optional<DiagnosticReportViewState>& state) override;

    static constexpr QSize windowSize { 480, 280 };

    FloatingWindow* window() const { return m_window.get(); }
    DiagnosticReportView* view() const;
    const std::optional<DiagnosticReportViewState>& presentedState() const { return m_presentedState; }

private:
    std::unique_ptr<FloatingWindow> m_window;
    std::optional<DiagnosticReportViewState> m_presentedState;
    std::function<VantroLanguage()> m_languageProvider;
    DiagnosticReportControllerActions m_actions;
    std::function<bool()> m_isDictationBusy;
    Activator m_activate;
    std::shared_ptr<const FocusedScreenLocating> m_screens;
};

} // namespace vantro
