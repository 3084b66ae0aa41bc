/*
 * Turns each report state into a visible window, or hides the window when there is no state.
 * present() swaps the stored state, builds the content in the current language, and then decides
 * from visibility, change of kind and dictation activity how strongly to bring the window forward.
 * The injected callbacks supply the language, the busy flag and the activation.
 */
#include "UI/DiagnosticReportWindowController.h"

#include "Platform/X11/X11WorkspacePlacement.h"
#include "UI/LanguageScope.h"


namespace vantro {

DiagnosticReportWindowController::DiagnosticReportWindowController(
    std::function<VantroLanguage()> languageProvider, DiagnosticReportControllerActions actions,
    std::function<bool()> isDictationBusy, Activator activate, std::shared_ptr<const FocusedScreenLocating> screens)
    : m_languageProvider(std::move(languageProvider))
    , m_actions(std::move(actions))
    , m_isDictationBusy(std::move(isDictationBusy))
    , m_activate(std::move(activate))
    , m_screens(std::move(screens))
{
    // An empty activator is replaced here, so present() can call m_activate without a check.
    if (!m_activate) {
        m_activate = [](QWidget& window) {
            window.show();
            window.raise();
            window.activateWindow();
        };
    }
}

DiagnosticReportWindowController::~DiagnosticReportWindowController() = default;

DiagnosticReportView* DiagnosticReportWindowController::view() const
{
    return m_window ? qobject_cast<DiagnosticReportView*>(m_window->content()) : nullptr;
}

void DiagnosticReportWindowController::present(const std::optional<DiagnosticReportViewState>& state)
{
    // The empty state is stored too: after a hide, `previous` is empty and the next state counts
    // as a new kind.
    const std::optional<DiagnosticReportViewState> previous = std::exchange(m_presentedState, state);
    if (!state) {
        if (m_window)
            m_window->hide();
        return;
    }
    if (!m_window) {
        m_window = std::make_unique<FloatingWindow>(windowSize, QStringLiteral("diagnostics.window"));
        m_window->setScreenLocator(m_screens);
    }

    const VantroLanguage language
        = m_languageProvider ? m_languageProvider() : VantroLanguage::simplifiedChinese;
    LanguageScope::apply(m_window.get(), language);
    m_window->setContent(std::make_unique<DiagnosticReportView>(*state, m_actions));
    // A new content never changes the window's size.
    m_window->setFixedSize(windowSize);

    // Read before anything shows the window, because the centring, the choice of activation and
    // the workspace placement below all depend on the visibility at entry.
    const bool wasVisible = m_window->isVisible();
    if (!wasVisible)
        m_window->centreOnFocusedScreen();
    const bool kindChanged = !previous || previous->kind() != state->kind();
    const bool busy = m_isDictationBusy && m_isDictationBusy();
    // A visible window whose state keeps its kind gets its new content and nothing more.
    if ((!wasVisible || kindChanged) && !busy) {
        m_activate(*m_window);
    } else if (!wasVisible) {
        // Shown where the user can see it, without taking the focus from their text field.
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_window->show();
        // Reset at once, so that the attribute affects this one show() and not later ones.
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    if (!wasVisible)
        placeOnEveryWorkspace(*m_window);
}

} // namespace vantro
