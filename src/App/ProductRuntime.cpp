/*
 * Ties the product coordinator, dictation runtime, billing, diagnostics, updates and settings
 * surfaces into one object that announces its state through changed(). Signals from the
 * coordinator and the dictation runtime stop the shortcut at once if its editor is open, then
 * queue a pass that brings the dependent parts in step. Asynchronous work runs as spawned tasks
 * that hold weak pointers or shared owners instead of this. Once terminate() has set the
 * terminating flag, launch() and the present calls return without effect.
 */
#include "App/ProductRuntime.h"

#include "App/ProductSettingsSurface.h"
#include "App/ProductionDictationRuntime.h"
#include "Authentication/SessionManager.h"
#include "Diagnostics/ProductDiagnosticLifecycle.h"
#include "Product/ProductBillingControlling.h"
#include "Product/ProductCoordinator.h"
#include "Support/LoopTurn.h"
#include "Support/Spawn.h"
#include "Updates/ProductUpdateLifecycle.h"

#include <QPointer>

namespace vantro {

// feedbackActions() is called while members are still being initialised; it only captures a weak
// pointer and reads m_coordinator and m_dictation when a button is used.
ProductRuntime::ProductRuntime(Parts parts, QObject* parent)
    : QObject(parent)
    , m_kept(std::move(parts.kept))
    , m_stopSystemReads(std::move(parts.stopSystemReads))
    , m_sessionManager(std::move(parts.sessionManager))
    , m_billing(std::move(parts.billing))
    , m_diagnostics(std::move(parts.diagnostics))
    , m_updates(std::move(parts.updates))
    , m_customAISettings(std::move(parts.customAISettings))
    , m_dictionarySettings(std::move(parts.dictionarySettings))
    , m_feedback(std::move(parts.overlay), std::move(parts.fallback), feedbackActions())
    , m_dictation(std::move(parts.dictation))
    , m_coordinator(std::move(parts.coordinator))
    , m_shortcut(*m_dictation, std::move(parts.functionKeyTap))
{
    Q_ASSERT(m_dictation && m_coordinator);

    // The settings surfaces are shared and may outlive this object, so their handlers check a weak
    // pointer first.
    const QPointer<ProductRuntime> self(this);
    if (m_customAISettings) {
        m_customAISettings->setCloseHandler([self] {
            if (!self)
                return;
            self->setReadySurface(ProductReadySurface::statusCenter);
            self->m_customAISettings->dismiss();
        });
    }
    if (m_dictionarySettings) {
        m_dictionarySettings->setCloseHandler([self] {
            if (self)
                self->setReadySurface(ProductReadySurface::statusCenter);
        });
    }

    // Every press of the registered shortcut goes to the product flow, which decides whether
    // it may start or stop a dictation.
    const QPointer<ProductCoordinator> coordinator(m_coordinator.get());
    m_dictation->setHotkeyIntentHandler([coordinator]() -> QCoro::Task<> {
        if (coordinator)
            co_await coordinator->toggleDictation();
    });

    bindLifecycle();
}

ProductRuntime::~ProductRuntime()
{
    for (const Task<>& task : m_detached)
        task.cancel();
    if (m_launchTask.isValid())
        m_launchTask.cancel();
    // The coordinator works through the dictation runtime: it goes first.
    m_coordinator.reset();
    m_dictation.reset();
}

void ProductRuntime::bindLifecycle()
{
    connect(m_coordinator.get(), &ProductCoordinator::changed, this, &ProductRuntime::coordinatorChanged);
    connect(m_dictation.get(), &ProductionDictationRuntime::changed, this, &ProductRuntime::dictationChanged);
    const QPointer<ProductRuntime> self(this);
    m_billing.billing().setChangeHandler([self] {
        if (self)
            Q_EMIT self->changed();
    });
}

// Finished tasks are dropped on each call, so the list does not grow with past work. The stop
// token is not passed on to the work, which must own what it uses or check a weak pointer after
// suspending.
void ProductRuntime::startDetached(std::function<QCoro::Task<>()> work)
{
    std::erase_if(m_detached, [](const Task<>& task) { return task.isFinished(); });
    m_detached.push_back(spawn([work = std::move(work)](std::stop_token) -> QCoro::Task<> {
        try {
            co_await work();
        } catch (...) {
            // The components report their own failures; the runtime never throws.
        }
    }));
}

// The editor check and changed() run at once, the rest on a later loop turn. With this as context
// object, Qt drops the queued call if the runtime is destroyed first. Each signal queues its own
// pass, so the synchronise methods must bear being repeated with nothing new.
void ProductRuntime::coordinatorChanged()
{
    stopHotkeyIfEditorOpen();
    Q_EMIT changed();
    // The synchronisation reads the values current on the next turn of the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            synchronizeReadySurface();
            synchronizeHotkey();
            synchronizeWindows();
        },
        Qt::QueuedConnection);
}

// Unlike in coordinatorChanged(), changed() is sent inside the queued pass, after billing usage
// and windows were handled.
void ProductRuntime::dictationChanged()
{
    stopHotkeyIfEditorOpen();
    QMetaObject::invokeMethod(
        this,
        [this] {
            synchronizeBillingUsage();
            synchronizeWindows();
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

void ProductRuntime::stopHotkeyIfEditorOpen()
{
    if (m_isShortcutEditorPresented)
        m_shortcut.stop();
}

// Opening the editor blocks the shortcut and stops an active dictation in a detached task; closing
// it ends a key capture that may still run. terminate() and logout() also close it here, whether
// or not it was open.
void ProductRuntime::setShortcutEditorPresented(bool presented)
{
    m_isShortcutEditorPresented = presented;
    if (!presented)
        endFunctionKeyCapture();
    if (presented && !m_isTerminating) {
        // Changing the shortcut while it dictates would leave the dictation without a way to
        // stop it.
        const QPointer<ProductCoordinator> coordinator(m_coordinator.get());
        startDetached([coordinator]() -> QCoro::Task<> {
            if (coordinator)
                co_await coordinator->stopActiveDictation();
        });
    }
    synchronizeHotkey();
    Q_EMIT changed();
}

// A refused call also ends a capture already running and drops the handler unused.
bool ProductRuntime::beginFunctionKeyCapture(HotkeyEventTapping::DecisionHandler handler)
{
    if (!m_isShortcutEditorPresented || m_isTerminating) {
        m_shortcut.endCapture();
        return false;
    }
    return m_shortcut.beginCapture(std::move(handler));
}

void ProductRuntime::endFunctionKeyCapture()
{
    m_shortcut.endCapture();
}

// Either reason alone blocks the shortcut: during a logout the editor is closed but the lifecycle
// block is set, so false or true passes true.
void ProductRuntime::synchronizeHotkey()
{
    m_shortcut.synchronize(m_coordinator->phase(), m_coordinator->permissionSnapshot(),
        m_isShortcutEditorPresented || m_hotkeyLifecycleBlocked);
}

void ProductRuntime::synchronizeReadySurface()
{
    if (m_coordinator->phase().kind() == ProductPhase::Kind::ready && !m_isTerminating) {
        // The refresh starts only when begin() returns true, the same test runLaunch() makes
        // before its own refresh.
        if (m_billing.begin()) {
            const std::shared_ptr<ProductBillingControlling> billing = m_billing.shared();
            startDetached([billing] { return billing->refresh(); });
        }
        return;
    }
    returnToStatusCenter();
    m_billing.leave();
}

void ProductRuntime::synchronizeWindows()
{
    const VantroLanguage language = m_coordinator->language();
    if (m_updates) {
        m_updates->updateDictationState(m_dictation->state());
        m_updates->updateLanguage(language);
    }
    m_feedback.synchronize(*m_dictation, language);
}

ProductFeedbackFollower::Actions ProductRuntime::feedbackActions()
{
    const QPointer<ProductRuntime> self(this);
    return {
        .retry = [self]() -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            const QPointer<ProductCoordinator> coordinator(self->m_coordinator.get());
            co_return co_await coordinator->retryInsertion();
        },
        .close =
            [self] {
                if (!self)
                    return;
                const QPointer<ProductionDictationRuntime> dictation(self->m_dictation.get());
                self->startDetached([dictation]() -> QCoro::Task<> {
                    if (dictation)
                        co_await dictation->dismissFallback();
                });
            },
    };
}

void ProductRuntime::synchronizeBillingUsage()
{
    // finishesDictation() is asked before the termination flag, so it sees each state that arrives
    // here even while terminating; swapping the two would hide states from it.
    if (!m_billing.finishesDictation(m_dictation->state()) || m_isTerminating)
        return;
    const QPointer<ProductRuntime> self(this);
    startDetached([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::shared_ptr<ProductBillingControlling> billing = self->m_billing.shared();
        co_await billing->refreshUsage();
    });
}

void ProductRuntime::setReadySurface(ProductReadySurface surface)
{
    m_readySurface = surface;
    Q_EMIT changed();
}

void ProductRuntime::returnToStatusCenter()
{
    setReadySurface(ProductReadySurface::statusCenter);
    if (m_customAISettings)
        m_customAISettings->dismiss();
    setReadySurface(ProductReadySurface::statusCenter);
}

// --- lifecycle --------------------------------------------------------------------------

QCoro::Task<> ProductRuntime::launch()
{
    if (m_isTerminating)
        co_return;
    if (!m_launchTask.isValid()) {
        // The first caller starts the launch and later ones wait for the same task. runLaunch()
        // takes its arguments by value, so they live in its own coroutine frame, not in this
        // lambda.
        m_launchTask = spawn([self = QPointer<ProductRuntime>(this), diagnostics = m_diagnostics](
                                 std::stop_token token) { return runLaunch(self, diagnostics, token); });
    }
    const Task<> launchTask = m_launchTask;
    try {
        co_await launchTask.result();
    } catch (...) {
    }
}

QCoro::Task<> ProductRuntime::runLaunch(QPointer<ProductRuntime> self,
    std::shared_ptr<ProductDiagnosticLifecycle> diagnostics, std::stop_token token)
{
    if (diagnostics)
        co_await diagnostics->prepareForLaunch();
    // The runtime may be destroyed or begin terminating during a suspension, so these conditions
    // are checked again before self is used.
    if (token.stop_requested() || !self || self->m_isTerminating)
        co_return;
    if (self->m_coordinator->phase().kind() != ProductPhase::Kind::launching)
        co_return;
    const QPointer<ProductCoordinator> coordinator(self->m_coordinator.get());
    co_await coordinator->launch();
    if (token.stop_requested() || !self || self->m_isTerminating)
        co_return;
    if (self->m_coordinator->phase().kind() == ProductPhase::Kind::ready && self->m_billing.begin()) {
        const std::shared_ptr<ProductBillingControlling> billing = self->m_billing.shared();
        co_await billing->refresh();
        if (!self)
            co_return;
    }
    // Reached in whatever phase the coordinator's launch ended; only the billing refresh above
    // needs the ready phase.
    if (const std::shared_ptr<ProductUpdateLifecycle> updates = self->m_updates)
        updates->prepareForLaunch(self->m_dictation->state());
}

QCoro::Task<> ProductRuntime::terminate()
{
    if (!m_terminationTask.isValid()) {
        // Set first, so that queued passes, a running launch and observers of the changed()
        // signals sent below already see the termination.
        m_isTerminating = true;
        if (m_stopSystemReads)
            m_stopSystemReads();
        m_billing.end();
        if (m_launchTask.isValid())
            m_launchTask.cancel();
        // Must precede setShortcutEditorPresented(false), which synchronises the shortcut and
        // would otherwise pass no reason to block it.
        m_hotkeyLifecycleBlocked = true;
        setShortcutEditorPresented(false);
        returnToStatusCenter();
        m_billing.billing().clearSensitiveState();
        m_shortcut.stop();
        // The task shares the session manager and diagnostics and is given the dictation runtime
        // weakly, so its steps read no member of this object.
        m_terminationTask = spawn([dictation = QPointer<ProductionDictationRuntime>(m_dictation.get()),
                                      sessionManager = m_sessionManager, diagnostics = m_diagnostics,
                                      launchTask = m_launchTask](std::stop_token) {
            return runTermination(dictation.data(), sessionManager, diagnostics, launchTask);
        });
    }
    const Task<> terminationTask = m_terminationTask;
    try {
        co_await terminationTask.result();
    } catch (...) {
    }
}

// Each stage has its own try block, so a failure in one does not keep the later ones from running.
// The raw pointer becomes a weak one before the first suspension. The launch was cancelled earlier
// but is still awaited, because it looks at its stop token only between its steps.
QCoro::Task<> ProductRuntime::runTermination(ProductionDictationRuntime* dictationRuntime,
    std::shared_ptr<SessionManager> sessionManager, std::shared_ptr<ProductDiagnosticLifecycle> diagnostics,
    Task<> launchTask)
{
    const QPointer<ProductionDictationRuntime> dictation(dictationRuntime);
    if (dictation) {
        // Stops the shortcut once more and ends whatever dictation runs.
        try {
            co_await dictation->terminate();
        } catch (...) {
        }
    }
    if (sessionManager) {
        // A rotated credential that could not be saved earlier is lost for good otherwise: the
        // server has already spent the one it replaced.
        try {
            co_await sessionManager->saveUnsavedCredential();
        } catch (...) {
        }
    }
    if (diagnostics) {
        try {
            co_await diagnostics->terminate();
        } catch (...) {
        }
    }
    if (launchTask.isValid()) {
        try {
            co_await launchTask.result();
        } catch (...) {
        }
    }
    // The system reads stopped when termination began resume at a turn of the loop queued
    // then; the loop may end as soon as termination has, so let that turn come first.
    co_await nextLoopTurn();
}

// Closes the surfaces and clears billing as terminate() does, but leaves the terminating flag
// alone so that the block can be lifted afterwards. It is lifted even when the coordinator's
// logout throws.
QCoro::Task<> ProductRuntime::logout()
{
    const QPointer<ProductRuntime> self(this);
    m_hotkeyLifecycleBlocked = true;
    m_billing.end();
    setShortcutEditorPresented(false);
    returnToStatusCenter();
    m_billing.billing().clearSensitiveState();
    m_shortcut.stop();
    const QPointer<ProductCoordinator> coordinator(m_coordinator.get());
    try {
        co_await coordinator->logout();
    } catch (...) {
    }
    if (!self)
        co_return;
    // A termination that began meanwhile keeps the shortcut blocked for good.
    if (!m_isTerminating)
        m_hotkeyLifecycleBlocked = false;
    synchronizeHotkey();
}

// --- surfaces -----------------------------------------------------------------------------

void ProductRuntime::presentDictionary()
{
    if (m_coordinator->phase().kind() != ProductPhase::Kind::ready || m_isTerminating
        || !m_dictionarySettings)
        return;
    if (m_customAISettings)
        m_customAISettings->dismiss();
    setReadySurface(ProductReadySurface::dictionary);
    // The shared copy keeps the settings alive while they load, even if the runtime goes first.
    const std::shared_ptr<ProductSettingsSurface> dictionary = m_dictionarySettings;
    startDetached([dictionary] { return dictionary->beginEditing(); });
}

void ProductRuntime::presentMembership()
{
    if (m_coordinator->phase().kind() != ProductPhase::Kind::ready || m_isTerminating)
        return;
    if (m_customAISettings)
        m_customAISettings->dismiss();
    setReadySurface(ProductReadySurface::membership);
    const std::shared_ptr<ProductBillingControlling> billing = m_billing.shared();
    startDetached([billing] { return billing->refreshMembershipContext(); });
}

void ProductRuntime::presentCustomAISettings()
{
    if (m_coordinator->phase().kind() != ProductPhase::Kind::ready || m_isTerminating || !m_customAISettings)
        return;
    setReadySurface(ProductReadySurface::customAISettings);
    const std::shared_ptr<ProductSettingsSurface> settings = m_customAISettings;
    startDetached([settings] { return settings->beginEditing(); });
}

void ProductRuntime::dismissMembership()
{
    // A late dismissal must not close a surface opened since: with the dictionary showing, this
    // changes nothing.
    if (m_readySurface == ProductReadySurface::membership)
        setReadySurface(ProductReadySurface::statusCenter);
}

void ProductRuntime::presentShortcutEditor()
{
    if (shortcutEditorAvailable() && !m_isTerminating)
        setShortcutEditorPresented(true);
}

// The ready phase gives true without looking at permissions. During onboarding the editor is
// offered only at the accessibility step while the hotkey still needs setup; the same step with
// the hotkey in another state gives false.
bool ProductRuntime::shortcutEditorAvailable() const
{
    const ProductPhase& phase = m_coordinator->phase();
    if (phase.kind() == ProductPhase::Kind::ready)
        return true;
    return phase.kind() == ProductPhase::Kind::onboarding
        && phase.step() == ProductOnboardingStep::accessibility
        && m_coordinator->permissionSnapshot().hotkey == ProductSetupState::needsSetup;
}

} // namespace vantro
