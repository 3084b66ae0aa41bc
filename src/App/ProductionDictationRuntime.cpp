/*
 * Joins the global shortcut to the dictation engine and keeps the shortcut and mode in force in
 * step with the stored ones. A key press travels from the monitor's handler through a queued call
 * to activate(), which spawns a task that runs either the installed intent handler or the engine's
 * toggle. The engine's change signals come out again as the single changed signal. Every
 * registration result goes through one flag, which also decides whether the target handler follows
 * the focus. Shortcut and mode changes are applied first and saved second, so a failed save can be
 * undone.
 */
#include "App/ProductionDictationRuntime.h"

#include "Dictation/ContinuousDictationClock.h"
#include "Audio/AudioCapture.h"
#include "Audio/PulseAudioInputDeviceProvider.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "Dictation/UserDefaultsDictationModeStore.h"
#include "Input/UserDefaultsShortcutStore.h"
#include "Platform/Audio/AudioServerConnection.h"
#include "Platform/Audio/PulseAudioInputEngine.h"
#include "Platform/Audio/PulseDefaultSourceMonitor.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"
#include "Support/Spawn.h"
#include "Support/SystemMonotonicClock.h"
#include "Support/Worker.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>

namespace vantro {
namespace {

// Folds the engine's reasons into fewer error codes: an expired session and missing prerequisites
// both come out as authenticationRequired, while a replaced session and a disabled account keep
// codes of their own.
AuthenticationServiceError::Code invalidationCode(DictationAvailability availability)
{
    switch (availability) {
    case DictationAvailability::authenticationRequired:
        return AuthenticationServiceError::Code::authenticationRequired;
    case DictationAvailability::sessionReplaced:
        return AuthenticationServiceError::Code::sessionReplaced;
    case DictationAvailability::sessionExpired:
        return AuthenticationServiceError::Code::authenticationRequired;
    case DictationAvailability::accountDisabled:
        return AuthenticationServiceError::Code::accountDisabled;
    case DictationAvailability::prerequisitesMissing:
        return AuthenticationServiceError::Code::authenticationRequired;
    }
    // A value without a case above ends here and is treated as a need to sign in.
    return AuthenticationServiceError::Code::authenticationRequired;
}

// The handler is taken by value, so the coroutine frame holds its own copy and can stay suspended
// after the lambda that started it is gone. An empty handler completes at once.
QCoro::Task<> invalidateSession(
    ProductionDictationRuntime::SessionInvalidationHandler handler, DictationAvailability availability)
{
    if (handler)
        co_await handler(AuthenticationServiceError(invalidationCode(availability)));
}

QCoro::Task<> runQuotaHandler(ProductionDictationRuntime::QuotaExhaustionHandler handler)
{
    if (handler)
        co_await handler();
}

// The session factory of a runtime built without one: the token is still asked for, so
// an expired session is reported as such; otherwise there is no service to talk to.
QCoro::Task<DictationStreamingSession> unavailableSession(
    std::shared_ptr<DictationAccessTokenProviding> provider)
{
    // The token itself is dropped; the call matters for what it throws, which then replaces the
    // serviceUnavailable error below.
    if (provider)
        (void)co_await provider->accessToken();
    throw AuthenticationServiceError(AuthenticationServiceError::Code::serviceUnavailable);
}

} // namespace

// The target handler is copied out of the dependencies here, before the body moves them into the
// engine. m_shortcut is loaded through m_shortcutStore, so the store has to be declared before it
// in the class. Nothing is registered yet: that waits for startHotkeyMonitoring().
ProductionDictationRuntime::ProductionDictationRuntime(AppDependencies dependencies,
    std::shared_ptr<FunctionKeyMonitoring> hotkeyMonitor,
    std::shared_ptr<ShortcutPreferenceStoring> shortcutStore,
    std::shared_ptr<DictationModePreferenceStoring> modeStore, DictationState initialState,
    std::optional<DictationMode> mode, std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder,
    QuotaExhaustionHandler quotaExhaustionHandler, SessionInvalidationHandler sessionInvalidationHandler,
    QObject* parent)
    : QObject(parent)
    , m_hotkeyMonitor(std::move(hotkeyMonitor))
    , m_shortcutStore(std::move(shortcutStore))
    , m_modeStore(std::move(modeStore))
    , m_targetHandler(dependencies.targetHandler)
    , m_shortcut(m_shortcutStore->loadShortcut())
{
    // An explicit mode wins over the stored one and is not saved. The argument of value_or is
    // evaluated either way, so the mode store is read, and must exist, even when a mode is given.
    const DictationMode engineMode = mode.value_or(m_modeStore->loadMode());
    m_coordinator = std::make_unique<AppCoordinator>(
        std::move(dependencies), std::move(initialState), engineMode, std::move(diagnosticRecorder),
        [quotaExhaustionHandler = std::move(quotaExhaustionHandler)] {
            return runQuotaHandler(quotaExhaustionHandler);
        },
        [sessionInvalidationHandler = std::move(sessionInvalidationHandler)](
            DictationAvailability availability) {
            return invalidateSession(sessionInvalidationHandler, availability);
        });

    // The signals can share this list only because their pointers have one common type. Listeners
    // are not told which value changed and have to read the state again.
    for (const auto signal : { &AppCoordinator::stateChanged, &AppCoordinator::modeChanged,
             &AppCoordinator::voiceTestResultTextChanged, &AppCoordinator::audioLevelChanged,
             &AppCoordinator::completionTextOptimizationFallbackReasonChanged }) {
        connect(m_coordinator.get(), signal, this, &ProductionDictationRuntime::changed);
    }
}

ProductionDictationRuntime::~ProductionDictationRuntime()
{
    // An activation suspended in the engine resumes after the engine (destroyed with this
    // runtime) has gone and returns without touching it or this runtime.
    for (const Task<>& activation : m_activations)
        activation.cancel();
}

std::unique_ptr<ProductionDictationRuntime> ProductionDictationRuntime::production(
    std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider,
    std::shared_ptr<DictationTargetHandling> targetHandler,
    std::shared_ptr<FunctionKeyMonitoring> hotkeyMonitor,
    std::shared_ptr<const VantroInputDeviceProviding> inputDeviceProvider,
    AppDependencies::StreamingSessionFactory streamingSessionFactory,
    std::shared_ptr<FinalTextPreparing> finalPreparer,
    std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder,
    QuotaExhaustionHandler quotaExhaustionHandler, SessionInvalidationHandler sessionInvalidationHandler,
    std::shared_ptr<UserDefaultsStoring> userDefaults, std::shared_ptr<PulseAudioConnection> audioServer)
{
    if (!streamingSessionFactory) {
        streamingSessionFactory = [accessTokenProvider] { return unavailableSession(accessTokenProvider); };
    }
    auto monotonicClock = std::make_shared<SystemMonotonicClock>();
    // The one connection to the audio server, created here once: the default-source monitor
    // (when no device provider is given) and every capture's input share it. The worker
    // carries every wait on the server off the main thread.
    if (!audioServer)
        audioServer = makeAudioServerConnection();
    if (!inputDeviceProvider) {
        inputDeviceProvider = std::make_shared<PulseAudioInputDeviceProvider>(
            std::make_shared<PulseDefaultSourceMonitor>(audioServer));
    }
    auto audioWorker = std::make_shared<Worker>(QStringLiteral("vantro-audio"));
    // Each call of this factory makes a new capture, while the device provider, the connection,
    // the clock and the worker are shared by all of them.
    AppDependencies dependencies {
        [inputDeviceProvider, engineFactory = PulseAudioInputEngine::factory(audioServer), monotonicClock,
            audioWorker]() -> std::shared_ptr<DictationAudioCapturing> {
            return std::make_shared<AudioCapture>(inputDeviceProvider, engineFactory, monotonicClock,
                audioWorker, AudioCapture::Expectation::voice);
        },
        std::move(streamingSessionFactory),
        std::move(targetHandler),
        std::move(finalPreparer),
        std::make_shared<ContinuousDictationClock>(),
        std::chrono::seconds(300),
    };

    if (!userDefaults)
        userDefaults = std::make_shared<QSettingsUserDefaults>();
    auto shortcutStore = std::make_shared<UserDefaultsShortcutStore>(*userDefaults);
    auto modeStore = std::make_shared<UserDefaultsDictationModeStore>(*userDefaults);
    // Without an explicit mode, the constructor takes the one the store holds.
    auto runtime = std::make_unique<ProductionDictationRuntime>(std::move(dependencies),
        std::move(hotkeyMonitor), std::move(shortcutStore), std::move(modeStore), DictationState::idle(),
        std::nullopt, std::move(diagnosticRecorder), std::move(quotaExhaustionHandler),
        std::move(sessionInvalidationHandler));
    // The stores were built from a plain reference, so the runtime takes a share in the
    // preferences object, which may have been created just above with no other owner.
    runtime->m_userDefaults = std::move(userDefaults);
    return runtime;
}

// The handler holds the runtime weakly, so a monitor that keeps it does not keep the runtime
// alive. The pointer is checked when the key is pressed and again when the queued call is
// delivered.
ProductShortcutMonitoring::Handler ProductionDictationRuntime::makeHotkeyHandler()
{
    QPointer<ProductionDictationRuntime> weakSelf(this);
    return [weakSelf] {
        if (!weakSelf)
            return;
        // The monitor's event path returns at once; the activation runs as a task of its
        // own, after it. Each activation gets its own task.
        QMetaObject::invokeMethod(
            weakSelf.data(),
            [weakSelf] {
                if (weakSelf)
                    weakSelf->activate();
            },
            Qt::QueuedConnection);
    };
}

void ProductionDictationRuntime::activate()
{
    // Finished tasks are dropped before a new one is added, so the list does not grow with every
    // press: with two finished and one suspended, the next press leaves two entries. The
    // destructor cancels what is left.
    std::erase_if(m_activations, [](const Task<>& activation) { return activation.isFinished(); });
    m_activations.push_back(spawn([self = QPointer(this)](std::stop_token) { return runActivation(self); }));
}

QCoro::Task<> ProductionDictationRuntime::runActivation(QPointer<ProductionDictationRuntime> self)
{
    // The task holds no raw pointer to the runtime, which may have gone before the first step
    // runs.
    if (!self)
        co_return;
    // Neither await touches this runtime afterwards: it may be gone by then.
    if (auto intent = self->m_hotkeyIntentHandler) {
        // The intent handler takes the place of the toggle. It is a copy in the coroutine frame,
        // so it stays callable if the member is replaced or destroyed during the wait.
        co_await intent();
        co_return;
    }
    co_await self->m_coordinator->toggle();
}

// The flag and the focus following change together here, so the target handler follows the focus
// only while a shortcut is registered.
void ProductionDictationRuntime::setHotkeyMonitoring(bool monitoring)
{
    m_hotkeyMonitoring = monitoring;
    if (m_targetHandler)
        m_targetHandler->followFocus(monitoring);
}

bool ProductionDictationRuntime::startHotkeyMonitoring()
{
    setHotkeyMonitoring(m_hotkeyMonitor->start(m_shortcut, makeHotkeyHandler()).isRegistered());
    return m_hotkeyMonitoring;
}

void ProductionDictationRuntime::stopHotkeyMonitoring()
{
    m_hotkeyMonitor->stop();
    setHotkeyMonitoring(false);
}

// Registers the earlier shortcut again after a failed change. If that fails too, monitoring is
// marked off; m_shortcut is left to the caller.
bool ProductionDictationRuntime::restore(const ProductShortcut& previous)
{
    setHotkeyMonitoring(m_hotkeyMonitor->start(previous, makeHotkeyHandler()).isRegistered());
    return m_hotkeyMonitoring;
}

// Registers first, saves second and adopts last. Going from A to B: if B cannot be registered, A
// is put back and B's failure is returned; if B registers but cannot be saved, A is put back and
// the result is saveFailed. If A cannot be put back either, the result is unavailable and
// monitoring is off. Only success emits changed.
ShortcutUpdateResult ProductionDictationRuntime::updateShortcut(const ProductShortcut& shortcut)
{
    const ProductShortcut previous = m_shortcut;
    // The same shortcut is a no-op only while it is registered; otherwise the call goes on and
    // tries the registration again.
    if (shortcut == previous && m_hotkeyMonitoring)
        return ShortcutUpdateResult::updated();

    const auto registration = m_hotkeyMonitor->start(shortcut, makeHotkeyHandler());
    if (!registration.isRegistered()) {
        const auto failure = registration.failure().value_or(ShortcutRegistrationFailure::unavailable);
        return restore(previous) ? ShortcutUpdateResult::failed(failure)
                                 : ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable);
    }

    setHotkeyMonitoring(true);
    if (m_shortcutStore->saveShortcut(shortcut)) {
        m_shortcut = shortcut;
        Q_EMIT changed();
        return ShortcutUpdateResult::updated();
    }
    return restore(previous) ? ShortcutUpdateResult::saveFailed()
                             : ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable);
}

void ProductionDictationRuntime::setMode(DictationMode mode)
{
    const DictationMode previous = m_coordinator->mode();
    if (mode == previous)
        return;
    m_coordinator->setMode(mode);
    // The engine may keep its old mode. Reading it back ensures that a mode it did not take is
    // never saved.
    if (m_coordinator->mode() != mode)
        return;
    // A mode that cannot be saved does not stay in force, so the engine and the store do not drift
    // apart.
    if (!m_modeStore->saveMode(mode))
        m_coordinator->setMode(previous);
}

// The connection ends with the receiver, so the handler may use it without a check of its own.
void ProductionDictationRuntime::observeChanges(QObject* receiver, std::function<void()> handler)
{
    connect(this, &ProductionDictationRuntime::changed, receiver, std::move(handler));
}

void ProductionDictationRuntime::reloadPreferences()
{
    const ProductShortcut loaded = m_shortcutStore->loadShortcut();
    if (m_hotkeyMonitoring && loaded != m_shortcut) {
        // Registered now, or the registration stays with the shortcut in force: a later
        // updateShortcut() with the stored value must not find it "already in force"
        // while another one is registered.
        const ProductShortcut previous = m_shortcut;
        // With A in force and B stored: B is adopted if it registers; if not, A is registered
        // again and stays in force.
        if (m_hotkeyMonitor->start(loaded, makeHotkeyHandler()).isRegistered())
            m_shortcut = loaded;
        else if (!restore(previous))
            m_shortcut = loaded; // nothing registered: the next start takes the stored one
    } else {
        m_shortcut = loaded;
    }
    // Goes straight to the engine, because setMode() would write the value just read back to the
    // store. The signal follows even if nothing differed.
    m_coordinator->setMode(m_modeStore->loadMode());
    Q_EMIT changed();
}

QCoro::Task<> ProductionDictationRuntime::terminate()
{
    // The shortcut goes first, so that no new press starts an activation while the engine is
    // shutting down.
    stopHotkeyMonitoring();
    co_await m_coordinator->terminate();
}

QCoro::Task<> ProductionDictationRuntime::dismissFallback()
{
    co_await m_coordinator->dismissFallback();
}

// Reaches the engine directly, without the intent handler that a key press would go through, so
// such a handler can call this without coming back to itself.
QCoro::Task<> ProductionDictationRuntime::toggle()
{
    co_await m_coordinator->toggle();
}

QCoro::Task<> ProductionDictationRuntime::toggleVoiceTest()
{
    co_await m_coordinator->toggleVoiceTest();
}

QCoro::Task<bool> ProductionDictationRuntime::cancel()
{
    co_return co_await m_coordinator->cancel();
}

QCoro::Task<bool> ProductionDictationRuntime::retryInsertion()
{
    co_return co_await m_coordinator->retryInsertion();
}

} // namespace vantro
