#pragma once

#include "Diagnostics/DiagnosticReportPresenting.h"
#include "UI/DiagnosticReportView.h"
#include "UI/DiagnosticReportWindow.h"
#include "UI/VantroLanguage.h"

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// Shows the consent view of each state in the report window: the window is made on the first
// state, gets a freshly built view (with a fresh action gate) for every state, is centred only
// when it was not visible, and is hidden (kept for next time) for no state.
//
// The window is raised and activated only when it first appears or its state's kind changes,
// and never while a dictation is busy: taking the focus then would pull the dictated text into
// this window instead of the field the user dictates into. Main thread.
class DiagnosticReportWindowController final : public DiagnosticReportPresenting {
public:
    DiagnosticReportWindowController(std::function<VantroLanguage()> languageProvider,
        DiagnosticReportControllerActions actions, std::function<void()> activateApplication = {},
        std::function<bool()> isDictationBusy = {});
    ~DiagnosticReportWindowController() override;

    void present(const std::optional<DiagnosticReportViewState>& state) override;

    DiagnosticReportWindow* window() const { return m_window.get(); }
    DiagnosticReportView* view() const;
    const std::optional<DiagnosticReportViewState>& presentedState() const { return m_presentedState; }
    // How many times the window was brought forward and given the focus.
    int activationCount() const { return m_activationCount; }

private:
    std::unique_ptr<DiagnosticReportWindow> m_window;
    std::optional<DiagnosticReportViewState> m_presentedState;
    std::function<VantroLanguage()> m_languageProvider;
    DiagnosticReportControllerActions m_actions;
    std::function<void()> m_activateApplication;
    std::function<bool()> m_isDictationBusy;
    int m_activationCount = 0;
};

} // namespace vantro
