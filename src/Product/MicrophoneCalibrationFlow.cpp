/*
 * Runs microphone calibration and writes its phases and outcome into the shared ProductFlowState.
 * A first calibration reports progress through a callback, and only a successful one goes on to
 * read the final status and advance past the permissions step. Recalibration discards the current
 * profile and takes the status that results.
 */
#include "Product/MicrophoneCalibrationFlow.h"
#include "Product/ProductPresentation.h"

#include "Audio/MicrophoneCalibrationServing.h"
#include "Product/MicrophoneCalibrationMessage.h"
#include "Product/ProductDependencies.h"
#include "Product/ProductFlowState.h"
#include "Support/CancellationError.h"

#include <QObject>

namespace vantro {

MicrophoneCalibrationFlow::MicrophoneCalibrationFlow(
    QObject* owner, const ProductDependencies& dependencies, ProductFlowState& state)
    : m_owner(owner)
    , m_d(dependencies)
    , m_state(state)
{
}

QCoro::Task<> MicrophoneCalibrationFlow::calibrateMicrophone()
{
    if (!m_state.cloudDisclosureAccepted
        || m_state.permissionSnapshot().microphone != ProductSetupState::ready)
        co_return;
    m_state.setFormMessage(std::nullopt);
    // The callback captures these two instead of this, so a phase reported after the owner is gone
    // is dropped without touching the state.
    const QPointer<QObject> owner = m_owner;
    ProductFlowState* const state = &m_state;
    try {
        QCoro::Task<VantroDistanceGateProfile> calibrate = m_d.microphoneCalibration->calibrate(
            [owner, state](MicrophoneCalibrationPhase phase) -> QCoro::Task<> {
                if (owner)
                    state->setMicrophoneCalibrationPhase(phase);
                co_return;
            });
        co_await calibrate;
    } catch (const MicrophoneCalibrationFailure& failure) {
        if (!owner)
            co_return;
        m_state.setMicrophoneCalibrationPhase(MicrophoneCalibrationPhase::failed(failure.code()));
        m_state.setFormMessage(MicrophoneCalibrationMessage::forFailure(failure.code()));
        co_return;
    } catch (const CancellationError&) {
        // Passed on to the caller, so that a cancellation is not shown as an unfinished
        // calibration by the handler below.
        throw;
    } catch (...) {
        if (owner)
            m_state.setFormMessage(ProductPresentation::calibrationUnfinishedMessage());
        co_return;
    }
    QCoro::Task<MicrophoneCalibrationPhase> status = m_d.microphoneCalibration->status();
    m_state.setMicrophoneCalibrationPhase(co_await status);
    m_state.advancePastPermissions();
}

QCoro::Task<> MicrophoneCalibrationFlow::recalibrateMicrophone()
{
    if (m_state.phase().kind() != ProductPhase::Kind::ready)
        co_return;
    // The profile must be invalidated before the status is read, or the status would still
    // describe the old profile.
    QCoro::Task<> invalidate = m_d.microphoneCalibration->invalidateCurrentProfile();
    co_await invalidate;
    QCoro::Task<MicrophoneCalibrationPhase> status = m_d.microphoneCalibration->status();
    m_state.setMicrophoneCalibrationPhase(co_await status);
    if (m_state.cloudDisclosureAccepted)
        m_state.advancePastPermissions();
}

} // namespace vantro
