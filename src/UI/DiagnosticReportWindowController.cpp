#include "UI/DiagnosticReportWindowController.h"

#include "UI/LanguageScope.h"

#include <QGuiApplication>
#include <QScreen>

namespace vantro {

DiagnosticReportWindowController::DiagnosticReportWindowController(
    std::function<VantroLanguage()> languageProvider, DiagnosticReportControllerActions actions,
    std::function<void()> activateApplication, std::function<bool()> isDictationBusy)
    : m_languageProvider(std::move(languageProvider))
    , m_actions(std::move(actions))
    , m_activateApplication(std::move(activateApplication))
    , m_isDictationBusy(std::move(isDictationBusy))
{
}

DiagnosticReportWindowController::~DiagnosticReportWindowController() = default;

DiagnosticReportView* DiagnosticReportWindowController::view() const
{
    return m_window ? qobject_cast<DiagnosticReportView*>(m_window->content()) : nullptr;
}

void DiagnosticReportWindowController::present(const std::optional<DiagnosticReportViewState>& state)
{
    const std::optional<DiagnosticReportViewState> previous = std::exchange(m_presentedState, state);
    if (!state) {
        if (m_window)
            m_window->hide();
        return;
    }
    if (!m_window)
        m_window = std::make_unique<DiagnosticReportWindow>();

    const VantroLanguage language
        = m_languageProvider ? m_languageProvider() : VantroLanguage::simplifiedChinese;
    LanguageScope::apply(m_window.get(), language);
    m_window->setContent(std::make_unique<DiagnosticReportView>(*state, m_actions));

    const bool wasVisible = m_window->isVisible();
    if (!wasVisible) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), DiagnosticReportWindow::windowSize);
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    const bool kindChanged = !previous || previous->kind() != state->kind();
    const bool busy = m_isDictationBusy && m_isDictationBusy();
    if ((!wasVisible || kindChanged) && !busy) {
        if (m_activateApplication)
            m_activateApplication();
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        ++m_activationCount;
    } else if (!wasVisible) {
        // Shown, but the focus stays where the user is dictating.
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_window->show();
    }
}

} // namespace vantro
