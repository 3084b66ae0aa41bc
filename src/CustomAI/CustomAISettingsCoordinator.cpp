/*
 * Turns the page's actions into calls on the drafts, the persistence and the provider checks, and
 * emits changed() once the new state is in place. Edits run synchronously, while load(), save()
 * and test() are coroutines during whose waits the object can be edited, reloaded or destroyed.
 * Each of them therefore holds a QPointer to the object, and loads and tests also carry a
 * generation number that tells a late result from a current one. Saving depends on the outcome of
 * the last load, and neither a save nor a test starts while another is running.
 */
#include "CustomAI/CustomAISettingsCoordinator.h"

#include "CustomAI/CustomAIRuntimeConfigurationError.h"
#include "CustomAI/CustomAISettingsDraftValidation.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"

#include <QPointer>

#include <utility>

namespace vantro {

CustomAISettingsCoordinator::CustomAISettingsCoordinator(
    std::shared_ptr<CustomAIConfigurationStoring> configurations,
    std::shared_ptr<CustomAISecretStoring> secrets, std::shared_ptr<CustomAIConfigurationTesting> tester,
    CloseHandler close, QObject* parent)
    : QObject(parent)
    , m_persistence(std::move(configurations), std::move(secrets))
    , m_checks(std::move(tester))
    , m_close(std::move(close))
{
}

CustomAISettingsCoordinator::~CustomAISettingsCoordinator() = default;

const QList<CustomAISecretReference>& CustomAISettingsCoordinator::allSecretReferences()
{
    return CustomAISettingsDrafts::allSecretReferences();
}

void CustomAISettingsCoordinator::setCloseHandler(CloseHandler close)
{
    m_close = std::move(close);
}

CustomAITestStatus CustomAISettingsCoordinator::testStatus(CustomAITestScope scope) const
{
    return m_checks.status(scope);
}

std::optional<CustomAITestFailureCategory> CustomAISettingsCoordinator::testFailureCategory(
    CustomAITestScope scope) const
{
    return m_checks.failureCategory(scope);
}

bool CustomAISettingsCoordinator::actionsDisabled() const
{
    return m_isSaving || m_checks.anyRunning();
}

bool CustomAISettingsCoordinator::hasUnsavedChanges() const
{
    return m_drafts.hasUnsavedChanges();
}

bool CustomAISettingsCoordinator::canSave() const
{
    switch (m_loadState) {
    case CustomAISettingsLoadState::ready:
        return true;
    case CustomAISettingsLoadState::failed:
        return m_failedLoadAllowsReset;
    case CustomAISettingsLoadState::loading:
        return false;
    }
    // Reached only by a value outside the three enumerators; saving is refused then too.
    return false;
}

// ---- Loading

QCoro::Task<> CustomAISettingsCoordinator::load(std::stop_token token)
{
    if (token.stop_requested())
        co_return;
    QPointer<CustomAISettingsCoordinator> self(this);
    const std::uint64_t generation = ++m_loadGeneration;
    // `self` is tested first because m_loadGeneration cannot be read once the object is gone. The
    // locals captured by reference live in the coroutine frame, so they stay valid across the
    // wait. If this load took generation 4 and cancelLoading() moves the counter to 5, the
    // predicate turns false.
    const auto isCurrent = [&] { return self && m_loadGeneration == generation; };
    m_loadState = CustomAISettingsLoadState::loading;
    m_alert.reset();
    m_checks.forgetFailures();
    publish();

    QCoro::Task<Attempt<std::optional<CustomAISettingsPersistence::Loaded>>> reading
        = attempt(m_persistence.read(token, isCurrent));
    Attempt<std::optional<CustomAISettingsPersistence::Loaded>> read = co_await std::move(reading);
    // Cancellation goes on to the awaiting caller as an exception and is not shown as a failed
    // load.
    if (read.cancelled())
        read.rethrow();
    if (read.failed()) {
        // A failure that arrives late must not replace the drafts of a newer load with defaults,
        // so it is dropped without an alert.
        if (isCurrent() && !token.stop_requested())
            applyFailedLoad(CustomAISettingsPersistence::failedReadAllowsReset(read.error()));
        co_return;
    }
    std::optional<CustomAISettingsPersistence::Loaded> loaded = std::move(read).value();
    // What follows changes members without asking isCurrent() again, so it relies on read(), which
    // was handed the predicate, to return none for a load that is no longer wanted.
    if (!loaded)
        co_return;
    // std::exchange leaves an empty map behind, so the coroutine frame does not hold on to the
    // secrets after the drafts take them.
    m_drafts.reset(std::move(loaded->configuration), std::exchange(loaded->secrets, {}));
    m_checks.reset();
    m_loadState = CustomAISettingsLoadState::ready;
    m_failedLoadAllowsReset = false;
    // The load still counts as ready, so the user can choose another provider and save.
    if (loaded->hadUnavailableProvider)
        m_alert = CustomAISettingsAlert::unavailableProvider;
    publish();
}

// Puts the default configuration without secrets in place of the drafts, so the page has something
// to show. From here canSave() returns saveMayReset, because the state is failed.
void CustomAISettingsCoordinator::applyFailedLoad(bool saveMayReset)
{
    m_drafts.reset(CustomAIConfiguration::defaultConfiguration(), {});
    m_loadState = CustomAISettingsLoadState::failed;
    m_failedLoadAllowsReset = saveMayReset;
    m_alert = CustomAISettingsAlert::loadFailed;
    publish();
}

void CustomAISettingsCoordinator::cancelLoading()
{
    // Moving the counter is enough: a running load compares its own number with it. The load state
    // is left as it is and nothing is published.
    ++m_loadGeneration;
}

// ---- Editing

void CustomAISettingsCoordinator::beginEditingASRProvider(CustomAIASRProviderID id)
{
    m_drafts.beginEditingASRProvider(id);
    publish();
}

void CustomAISettingsCoordinator::beginEditingOptimizationProvider(CustomAIOptimizationProviderID id)
{
    m_drafts.beginEditingOptimizationProvider(id);
    publish();
}

void CustomAISettingsCoordinator::selectModel(const QString& modelID, CustomAIServiceCategory category)
{
    // On false the test results and the alert stay as they are, and listeners are not woken.
    if (!m_drafts.selectModel(modelID, category))
        return;
    invalidateTests();
    publish();
}

void CustomAISettingsCoordinator::setField(
    CustomAIFieldID field, const QString& value, CustomAIServiceCategory category)
{
    if (!m_drafts.setField(field, value, category))
        return;
    invalidateTests();
    publish();
}

QString CustomAISettingsCoordinator::fieldValue(CustomAIFieldID field, CustomAIServiceCategory category) const
{
    return m_drafts.fieldValue(field, category);
}

bool CustomAISettingsCoordinator::isValidFieldValue(const QString& value)
{
    return CustomAISettingsDraftValidation::isValidFieldValue(value);
}

bool CustomAISettingsCoordinator::isASRProviderConfigured(CustomAIASRProviderID id) const
{
    return m_drafts.isASRProviderConfigured(id);
}

bool CustomAISettingsCoordinator::isOptimizationProviderConfigured(CustomAIOptimizationProviderID id) const
{
    return m_drafts.isOptimizationProviderConfigured(id);
}

void CustomAISettingsCoordinator::setEnabled(bool enabled)
{
    m_drafts.setEnabled(enabled);
    invalidateTests();
    publish();
}

void CustomAISettingsCoordinator::finishEditing()
{
    m_drafts.finishEditing();
    publish();
}

void CustomAISettingsCoordinator::cancelEditing()
{
    // The first publish announces the end of editing in either case. Only when drafts were
    // restored do the test results refer to values that are gone, which calls for the reset and a
    // second publish.
    const bool restored = m_drafts.cancelEditing();
    publish();
    if (!restored)
        return;
    invalidateTests();
    publish();
}

void CustomAISettingsCoordinator::commitEditingAndEnable()
{
    m_drafts.commitEditing();
    publish();
    // invalidateTests() does not publish by itself, so another publish has to follow it.
    invalidateTests();
    publish();
}

void CustomAISettingsCoordinator::dismissAlert()
{
    setAlert(std::nullopt);
}

void CustomAISettingsCoordinator::setAlert(std::optional<CustomAISettingsAlert> alert)
{
    m_alert = alert;
    publish();
}

CustomAIRuntimeConfiguration CustomAISettingsCoordinator::buildRuntimeConfiguration(
    CustomAITestScope scope) const
{
    return m_drafts.buildRuntimeConfiguration(scope);
}

// ---- Saving and closing

QCoro::Task<bool> CustomAISettingsCoordinator::save()
{
    // m_isSaving is set below before the first suspension, so a second save() or a test() started
    // during the writes is turned away.
    if (actionsDisabled() || !canSave())
        co_return false;
    QPointer<CustomAISettingsCoordinator> self(this);
    m_isSaving = true;
    publish();

    // Only the exception matters here, not the built configuration. Scope `all` demands both
    // providers with their required fields; a configuration that is switched off skips this check
    // and may be saved incomplete.
    if (m_drafts.configuration().isEnabled) {
        try {
            (void)buildRuntimeConfiguration(CustomAITestScope::all);
        } catch (const CustomAIRuntimeConfigurationError&) {
            m_alert = CustomAISettingsAlert::invalidConfiguration;
            m_isSaving = false;
            publish();
            co_return false;
        }
    }

    // What is written is the drafts as they are now; edits made while the writes are under
    // way stay drafts and stay unsaved.
    const CustomAIConfiguration configuration = m_drafts.configuration();
    QCoro::Task<std::optional<SecretMap>> writing = m_persistence.write(
        { configuration, m_drafts.secrets(), m_drafts.baselineSecrets(), m_drafts.dirtySecretReferences() });
    std::optional<SecretMap> written = co_await std::move(writing);
    // The object was destroyed during the writes, so no member may be touched. The returned
    // secrets have no owner left and are wiped through a static function.
    if (!self) {
        if (written)
            CustomAISettingsDrafts::wipe(*written);
        co_return false;
    }
    m_isSaving = false;
    // The drafts are left alone on failure, so the user can try again without retyping.
    if (!written) {
        m_alert = CustomAISettingsAlert::saveFailed;
        publish();
        co_return false;
    }
    // Receives the copy that was written and not the current drafts. If a field was saved as "a"
    // and became "b" during the writes, "b" remains an unsaved change.
    m_drafts.adoptSaved(configuration, std::move(*written));
    finishEditing();
    m_alert.reset();
    publish();
    // Edits made during the writes keep the page open. No member is used after the handler has
    // run.
    if (!hasUnsavedChanges() && m_close)
        m_close();
    co_return true;
}

void CustomAISettingsCoordinator::requestClose()
{
    if (!hasUnsavedChanges()) {
        if (m_close)
            m_close();
        return;
    }
    // Does not close: the page stays until a save leaves nothing unsaved or discardAndClose() is
    // called.
    setAlert(CustomAISettingsAlert::unsavedChanges);
}

void CustomAISettingsCoordinator::discardAndClose()
{
    m_drafts.revertToBaseline();
    publish();
    m_alert.reset();
    publish();
    // Calls the handler directly and not through requestClose(), so the unsaved-changes question
    // cannot come up again.
    if (m_close)
        m_close();
}

void CustomAISettingsCoordinator::forgetSecrets()
{
    // The document goes back to the baseline; the secrets go altogether.
    m_drafts.reset(m_drafts.baselineConfiguration(), {});
    m_alert.reset();
    // Without its secrets the draft no longer describes what is stored: nothing may be saved
    // before the next load.
    m_loadState = CustomAISettingsLoadState::loading;
    m_failedLoadAllowsReset = false;
    // A test still in flight ran against drafts that have just been dropped, so its result must
    // not be recorded.
    m_checks.outdateRunning();
    publish();
}

// ---- Provider checks

void CustomAISettingsCoordinator::invalidateTests()
{
    m_checks.reset();
    // Clears the alerts that a change to the drafts can answer. unsavedChanges and loadFailed
    // stay, since an edit settles neither. Callers publish afterwards.
    if (m_alert == CustomAISettingsAlert::invalidConfiguration
        || m_alert == CustomAISettingsAlert::unavailableProvider
        || m_alert == CustomAISettingsAlert::saveFailed)
        m_alert.reset();
}

// Being a coroutine, it keeps an exception from buildRuntimeConfiguration() inside its task, where
// attempt() picks it up. Incomplete drafts thus end as a recorded test outcome and do not throw
// out of test().
QCoro::Task<> CustomAISettingsCoordinator::testAgainstDrafts(CustomAITestScope scope, std::stop_token token)
{
    const CustomAIRuntimeConfiguration configuration = buildRuntimeConfiguration(scope);
    QCoro::Task<> testing = m_checks.run(scope, configuration, token);
    co_await std::move(testing);
}

QCoro::Task<> CustomAISettingsCoordinator::test(CustomAITestScope scope, std::stop_token token)
{
    if (actionsDisabled())
        co_return;
    QPointer<CustomAISettingsCoordinator> self(this);
    const std::uint64_t generation = m_checks.begin(scope);
    publish();

    // A result describes the drafts it ran against; after an edit or a load it says nothing.
    QCoro::Task<Attempt<void>> testing
        = attempt(testAgainstDrafts(scope, token), [&] { return self && m_checks.isCurrent(generation); });
    const Attempt<void> tested = co_await std::move(testing);
    // The predicate also tests `self`, so this return covers a destroyed object, and m_checks
    // below is reached only while the object lives.
    if (tested.stale())
        co_return;
    m_checks.record(scope, tested);
    publish();
}

} // namespace vantro
