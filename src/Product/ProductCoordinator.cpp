/*
 * Wires the flows to one shared state and form, and fills in the optional hooks they call. State
 * and form report their changes through callbacks that emit changed(); the home screen's content
 * is computed anew from current values at each call.
 */
#include "Product/ProductCoordinator.h"

#include "Product/ProductDictationControlling.h"
#include "Product/ProductPresentation.h"
#include "Support/CancellationError.h"
#include "Support/ContinuousClock.h"
#include "Support/Sleep.h"

namespace vantro {

// Members are built in the header's order, which must keep dependencies, state and form ahead of
// the flows that hold references to them.
ProductCoordinator::ProductCoordinator(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_d(withDefaults(std::move(dependencies)))
    , m_state(m_d.language, [this] { Q_EMIT changed(); })
    , m_form(m_d.wallClock, [this] { Q_EMIT changed(); })
    , m_incidents(m_d.diagnosticRecorder, m_d.wallClock)
    , m_session(this, m_d, m_state, m_form, m_incidents)
    , m_signIn(m_d, m_state, m_form, m_session, m_incidents)
    , m_permissions(m_d, m_state)
    , m_calibration(this, m_d, m_state)
    , m_dictation(m_d, m_state, m_permissions)
    , m_onboarding(m_d, m_state, m_form, { m_session, m_permissions, m_calibration, m_dictation })
{
}

ProductCoordinator::~ProductCoordinator() = default;

// Runs while m_d is being built, so hooks left empty are callable before any flow exists.
ProductCoordinator::Dependencies ProductCoordinator::withDefaults(Dependencies d)
{
    if (!d.currentShortcut)
        d.currentShortcut = [] { return ProductShortcut::defaultFn(); };
    if (!d.allowsNewDictation)
        d.allowsNewDictation = [] { return true; };
    if (!d.loginSleep) {
        // Captures the clock handle itself, because d is gone once this function returns.
        d.loginSleep = [clock = d.clock](std::stop_token token) -> QCoro::Task<> {
            try {
                QCoro::Task<> sleep = sleepFor(std::chrono::seconds(1), token, *clock);
                co_await sleep;
            } catch (const CancellationError&) {
                // A cancelled tick ends early without an error.
            }
        };
    }
    return d;
}

void ProductCoordinator::setPhone(const QString& phone)
{
    // Clears the sign-in state only when the form reports true.
    if (m_form.setPhone(phone))
        m_form.invalidate();
}

HomePresentation ProductCoordinator::homePresentation() const
{
    return ProductPresentation::home(m_state.permissionSnapshot(), m_d.dictation->state(),
        m_d.dictation->mode(), currentShortcut().displayName(), currentMicrophoneDeviceName(),
        m_state.language());
}

// The name comes from the calibration phase, not from a device query.
QString ProductCoordinator::currentMicrophoneDeviceName() const
{
    return ProductPresentation::microphoneDeviceName(
        m_state.microphoneCalibrationPhase(), m_state.language());
}

} // namespace vantro
