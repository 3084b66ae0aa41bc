/*
 * Turns each phase given to present() into a fresh SoftwareUpdateView inside one reused floating
 * window, and maps that view's buttons back to coordinator calls. present() first makes sure the
 * window exists and has the current language, then swaps the content, and only then decides
 * whether the window must come forward. m_windowCreated and m_shownKind carry state between calls:
 * whether the window is in use, and which phase case was last shown.
 */
#include "UI/Updates/SoftwareUpdateWindowController.h"

#include "Platform/X11/X11WorkspacePlacement.h"
#include "UI/LanguageScope.h"
#include "UI/Updates/SoftwareUpdateView.h"
#include "Updates/SoftwareUpdateCoordinator.h"


namespace vantro {

// An injected window stays hidden from window() until the first phase, because m_windowCreated,
// not the pointer, marks it as in use. m_language is read through the member provider, as the
// parameter has been moved from by then; this relies on m_languageProvider being declared before
// m_language.
SoftwareUpdateWindowController::SoftwareUpdateWindowController(
    std::shared_ptr<SoftwareUpdateCoordinator> coordinator, LanguageProvider languageProvider,
    bool ordersWindow, BusyProvider dictationIsBusy, std::unique_ptr<FloatingWindow> window,
    Activator activate)
    : m_coordinator(std::move(coordinator))
    , m_languageProvider(std::move(languageProvider))
    , m_ordersWindow(ordersWindow)
    , m_dictationIsBusy(std::move(dictationIsBusy))
    , m_activate(std::move(activate))
    , m_window(std::move(window))
    , m_language(m_languageProvider ? m_languageProvider() : VantroLanguage::simplifiedChinese)
{
    if (!m_activate) {
        m_activate = [](QWidget& window) {
            window.show();
            window.raise();
            window.activateWindow();
        };
    }
}

SoftwareUpdateWindowController::~SoftwareUpdateWindowController() = default;

void SoftwareUpdateWindowController::performSecondary(
    SoftwareUpdateCoordinator& coordinator, const SoftwareUpdatePhase& phase)
{
    using Kind = SoftwareUpdatePhase::Kind;
    // Tested before the requirement, so that even a required update cannot be quit from here while
    // it installs.
    if (phase.kind == Kind::installing)
        return;
    // A required update overrides the choice by phase: in the available case it quits when idle
    // and never reaches skipVersion().
    if (phase.item.requirement.isRequired()) {
        coordinator.quitWhenIdle();
        return;
    }
    switch (phase.kind) {
    case Kind::available:
        coordinator.skipVersion();
        return;
    case Kind::downloading:
        coordinator.cancelDownload();
        return;
    case Kind::ready:
        coordinator.installLater();
        return;
    case Kind::failed:
        coordinator.close();
        return;
    case Kind::installing:
    case Kind::checking:
        return;
    }
}

void SoftwareUpdateWindowController::performPrimary(
    SoftwareUpdateCoordinator& coordinator, const SoftwareUpdatePhase& phase)
{
    switch (phase.kind) {
    case SoftwareUpdatePhase::Kind::available:
        coordinator.install();
        return;
    case SoftwareUpdatePhase::Kind::ready:
        coordinator.installAndRestart();
        return;
    case SoftwareUpdatePhase::Kind::failed:
        coordinator.retry();
        return;
    case SoftwareUpdatePhase::Kind::downloading:
    case SoftwareUpdatePhase::Kind::installing:
    case SoftwareUpdatePhase::Kind::checking:
        return;
    }
}

void SoftwareUpdateWindowController::present(const std::optional<SoftwareUpdatePhase>& phase)
{
    if (!phase) {
        if (m_windowCreated)
            m_window->hide();
        // With the kind cleared, the next phase counts as a changed case and requestAttention()
        // leaves the hidden window alone.
        m_shownKind.reset();
        return;
    }
    if (!m_windowCreated) {
        if (!m_window)
            m_window = std::make_unique<FloatingWindow>(windowSize, QStringLiteral("software-update.panel"));
        m_windowCreated = true;
        // Applied directly because refreshLanguage() returns early when the language is still the
        // one read in the constructor.
        LanguageScope::apply(m_window.get(), m_language);
    }
    refreshLanguage(m_languageProvider ? m_languageProvider() : m_language);

    // The buttons hold the coordinator weakly: a press after it is gone does nothing.
    const QPointer<SoftwareUpdateCoordinator> coordinator(m_coordinator.get());
    // Each button captures its own copy of the phase, so a press acts on the phase the view was
    // built for.
    auto view = std::make_unique<SoftwareUpdateView>(
        *phase, m_coordinator->downloadedBytes(),
        [coordinator, phase = *phase] {
            if (coordinator)
                performSecondary(*coordinator, phase);
        },
        [coordinator, phase = *phase] {
            if (coordinator)
                performPrimary(*coordinator, phase);
        });
    m_window->setContent(std::move(view));

    const bool appears = !m_window->isVisible();
    // Compared before m_shownKind is overwritten; an empty m_shownKind differs from every kind.
    // Two downloading reports in a row give false, so the window stays where it is, while
    // downloading followed by ready gives true.
    const bool caseChanged = m_shownKind != phase->kind;
    m_shownKind = phase->kind;
    if (!m_ordersWindow)
        return;
    // Centred only on appearing, so a visible window keeps its position when the phase changes.
    if (appears)
        m_window->centreOnFocusedScreen();
    if (appears || caseChanged)
        bringForward();
}

void SoftwareUpdateWindowController::bringForward()
{
    // Without a provider, dictation counts as not running.
    const bool busy = m_dictationIsBusy && m_dictationIsBusy();
    if (busy) {
        showWithoutFocus();
        return;
    }
    m_activate(*m_window);
    placeOnEveryWorkspace(*m_window);
}

void SoftwareUpdateWindowController::showWithoutFocus()
{
    // Shown where the user can see it, above their windows, without taking the focus from
    // their text field.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_window->show();
    m_window->raise();
    // Cleared again so that a later show through m_activate can take the focus.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    placeOnEveryWorkspace(*m_window);
}

void SoftwareUpdateWindowController::requestAttention()
{
    if (!m_windowCreated || !m_shownKind || !m_ordersWindow)
        return;
    showWithoutFocus();
}

void SoftwareUpdateWindowController::refreshLanguage(VantroLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    if (m_windowCreated)
        LanguageScope::apply(m_window.get(), language);
}

} // namespace vantro
