/*
 * Sends incidents to the coordinator and to a local event ring, and keeps the run marker that
 * tells a clean quit from an abnormal end. Presentation changes come back from the coordinator
 * through a handler to the window, while the window's actions go forward to the coordinator.
 * Launch and termination each run as one shared task; termination cancels the launch task and
 * waits for it, so that the marker's state is settled before it is ended. The object may die while
 * a coroutine is suspended, hence the QPointer tests before members are used again.
 */
#include "Diagnostics/DiagnosticRuntime.h"

#include "Diagnostics/DiagnosticLifecycleStoreError.h"
#include "Support/LogLine.h"
#include "Support/SecureFileError.h"
#include "Support/Spawn.h"

#include <QPointer>

namespace vantro {
namespace {

DiagnosticIncident lifecycleIncident(DiagnosticCode code)
{
    return { DiagnosticCategory::application, std::nullopt, DiagnosticStage::lifecycle, code };
}

DiagnosticCode codeOf(DiagnosticLifecycleStoreError::Code code)
{
    switch (code) {
    case DiagnosticLifecycleStoreError::Code::readFailed:
        return DiagnosticCode::localStateReadFailed;
    case DiagnosticLifecycleStoreError::Code::writeFailed:
        return DiagnosticCode::localStateWriteFailed;
    case DiagnosticLifecycleStoreError::Code::deleteFailed:
        return DiagnosticCode::localStateDeleteFailed;
    }
    // Reached only by a value outside the enum. In launchWork() a read failure is the one code
    // that can lead to the markers being discarded.
    return DiagnosticCode::localStateReadFailed;
}

// A diagnostics folder that the file layer refuses (a link or another kind of entry below
// the state folder) stays refused at every launch, and no report could be kept in it: the
// launch says so in the log instead of opening the consent window each time.
void logUnsafeDirectory(LogLiteral step)
{
    static const LogCategory category("com.halvorane.Vantro", "diagnostics");
    writeLogLine(category, LogLevel::error,
        { { "stage", LogLiteral("launch") }, { "step", step }, { "event", LogLiteral("unsafe_path") } });
}

} // namespace

DiagnosticRuntime::DiagnosticRuntime(std::unique_ptr<DiagnosticReportCoordinator> coordinator,
    std::shared_ptr<DiagnosticEventStoring> events, std::shared_ptr<DiagnosticLifecycleStoring> lifecycle,
    std::unique_ptr<DiagnosticReportPresenting> window, QObject* parent)
    : QObject(parent)
    , m_coordinator(std::move(coordinator))
    , m_events(std::move(events))
    , m_lifecycle(std::move(lifecycle))
    , m_window(std::move(window))
{
    // The coordinator calls the handler within this call, so m_window must already be set; with no
    // presentation yet, that first call hides the window.
    m_coordinator->setPresentationHandler(
        [self = QPointer(this)](const DiagnosticReportCoordinator::Presentation& p) {
            if (self)
                self->m_window->present(viewState(p, self->m_coordinator->currentIncident()));
        });
}

DiagnosticRuntime::~DiagnosticRuntime()
{
    m_prepareTask.cancel();
    // The window is destroyed before the coordinator, being declared after it, and the QPointer is
    // still non-null at that time. Dropping the handler here keeps a late change from reaching a
    // destroyed window.
    m_coordinator->setPresentationHandler({});
}

std::optional<DiagnosticReportViewState> DiagnosticRuntime::viewState(
    const DiagnosticReportCoordinator::Presentation& presentation,
    const std::optional<DiagnosticIncident>& currentIncident)
{
    if (!presentation)
        return std::nullopt;
    switch (presentation->kind()) {
    case DiagnosticReportPresentation::Kind::prompt:
        // The coordinator must hold the incident before it publishes `prompt`; with no incident
        // the ordinary text is chosen.
        return DiagnosticReportViewState::prompt(
            currentIncident && currentIncident->code == DiagnosticCode::abnormalExit);
    case DiagnosticReportPresentation::Kind::sending:
        return DiagnosticReportViewState::sending();
    case DiagnosticReportPresentation::Kind::failed:
        return DiagnosticReportViewState::failed();
    case DiagnosticReportPresentation::Kind::sent:
        return DiagnosticReportViewState::sent(presentation->number());
    }
    return std::nullopt;
}

void DiagnosticRuntime::record(const DiagnosticIncident& incident, const QDateTime& occurredAt,
    std::optional<qint64> durationMs, std::optional<qint64> httpStatus)
{
    // The event is appended whatever the coordinator decides: with one incident current and one
    // waiting, a third is dropped from the window but still reaches the ring.
    m_coordinator->enqueue(incident, occurredAt);
    appendEvent(DiagnosticEvent { .occurredAt = DiagnosticTimestamp::fromDate(occurredAt),
        .category = incident.category,
        .taskId = incident.taskId,
        .stage = incident.stage,
        .code = incident.code,
        .durationMs = durationMs,
        .httpStatus = httpStatus });
}

void DiagnosticRuntime::handToCoordinator(DiagnosticCode code)
{
    // Bypasses record() on purpose of order: appendEvent() reports its own failures here, and
    // appending an event for each of them would loop for as long as the ring cannot be written.
    m_coordinator->enqueue(lifecycleIncident(code), QDateTime::currentDateTimeUtc());
}

void DiagnosticRuntime::appendEvent(const DiagnosticEvent& event)
{
    // The ring is written on its own thread; record() returns before anything touches the disk.
    spawn([self = QPointer(this), events = m_events, event](std::stop_token) -> QCoro::Task<> {
        // Stays empty when append() throws, which separates a failed write from a ring that was
        // replaced.
        std::optional<DiagnosticEventAppendOutcome> outcome;
        try {
            outcome = co_await events->append(event);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (!outcome)
            self->handToCoordinator(DiagnosticCode::localStateWriteFailed);
        else if (*outcome == DiagnosticEventAppendOutcome::replacedDamagedRing)
            // The damaged ring is gone with this append, so this is raised once.
            self->handToCoordinator(DiagnosticCode::localStateReadFailed);
    });
}

QCoro::Task<> DiagnosticRuntime::prepareForLaunch()
{
    if (m_isTerminating || m_didTerminate)
        co_return;
    // The first call starts the task and a call made while it runs joins it, so the marker is not
    // begun twice.
    if (!m_prepareTask.isValid()) {
        m_prepareTask = spawn([self = QPointer(this)](std::stop_token token) -> QCoro::Task<> {
            if (self)
                co_await self->launchWork(std::move(token));
        });
    }
    // The copy lives in the coroutine frame, so the wait does not depend on this object surviving.
    const Task<> task = m_prepareTask;
    try {
        co_await task.result();
    } catch (...) {
    }
}

QCoro::Task<> DiagnosticRuntime::launchWork(std::stop_token token)
{
    const QPointer<DiagnosticRuntime> self(this);
    if (isStopping(token))
        co_return;

    DiagnosticReportCaching& cache = m_coordinator->cache();
    bool purged = false;
    bool purgeUnsafe = false;
    try {
        co_await cache.purgeOnLaunch();
        purged = true;
    } catch (const SecureFileError& error) {
        purgeUnsafe = error.code() == SecureFileError::Code::unsafePath;
    } catch (...) {
    }
    if (!self)
        co_return;
    // A failed purge does not end the launch: the marker is still begun below. During a stop the
    // failure goes unreported.
    if (!purged && !isStopping(token)) {
        if (purgeUnsafe)
            logUnsafeDirectory("purge");
        else
            handToCoordinator(DiagnosticCode::localStateDeleteFailed);
    }
    if (isStopping(token))
        co_return;

    // A shared copy keeps the store alive across the suspension even if this object is destroyed
    // meanwhile.
    const auto lifecycle = m_lifecycle;
    std::optional<bool> previousRunAbnormal;
    // After the try exactly one of the two optionals is set: a begin that returns fills the first,
    // one that throws fills this one. That is why *failure is read below without a test.
    std::optional<DiagnosticCode> failure;
    bool beginUnsafe = false;
    try {
        previousRunAbnormal = co_await lifecycle->beginRun();
    } catch (const DiagnosticLifecycleStoreError& error) {
        failure = codeOf(error.code());
        beginUnsafe = error.isUnsafePath();
    } catch (...) {
        failure = DiagnosticCode::localStateReadFailed;
    }
    if (!self)
        co_return;
    // A begin that wrote this run's marker has begun, even if it failed afterwards: the
    // marker must be ended at a clean quit or the next launch reports a false abnormal exit.
    m_didBeginRun = previousRunAbnormal.has_value() || lifecycle->hasCurrentRun();
    if (previousRunAbnormal) {
        if (*previousRunAbnormal && !isStopping(token))
            record(lifecycleIncident(DiagnosticCode::abnormalExit), QDateTime::currentDateTimeUtc());
        co_return;
    }
    if (isStopping(token))
        co_return;
    if (beginUnsafe) {
        // Nothing there may be removed either: the entries are not regular files.
        logUnsafeDirectory("begin_run");
        co_return;
    }
    handToCoordinator(*failure);
    // Going on is right only for unreadable markers with no marker of this run. Otherwise
    // discarding could take away the marker that terminationWork() has to end.
    if (*failure != DiagnosticCode::localStateReadFailed || m_didBeginRun)
        co_return;
    // Markers that cannot be read would be reported at every launch: once reported, they go,
    // and this run begins afresh.
    try {
        co_await lifecycle->discardMarkers();
        if (!self || isStopping(token))
            co_return;
        // The result is ignored, because the markers that could speak of the previous run have
        // just been discarded.
        co_await lifecycle->beginRun();
    } catch (...) {
    }
    if (self)
        m_didBeginRun = lifecycle->hasCurrentRun();
}

QCoro::Task<> DiagnosticRuntime::terminate()
{
    // A repeated call waits for the termination already started instead of ending the marker
    // again.
    if (m_terminationTask.isValid()) {
        const Task<> task = m_terminationTask;
        try {
            co_await task.result();
        } catch (...) {
        }
        co_return;
    }
    if (m_didTerminate)
        co_return;
    // Set before the first suspension, so isStopping() holds at once and prepareForLaunch() starts
    // nothing new.
    m_isTerminating = true;
    m_prepareTask.cancel();
    m_terminationTask
        = spawn([self = QPointer(this), prepare = m_prepareTask](std::stop_token) -> QCoro::Task<> {
              // If the quit arrives during beginRun(), launchWork() must first resume and set
              // m_didBeginRun. Without this wait terminationWork() could read false and leave the
              // marker behind, and the next launch would report a false abnormal exit.
              if (prepare.isValid()) {
                  try {
                      co_await prepare.result();
                  } catch (...) {
                  }
              }
              if (self)
                  co_await self->terminationWork();
          });
    const Task<> task = m_terminationTask;
    try {
        co_await task.result();
    } catch (...) {
    }
}

QCoro::Task<> DiagnosticRuntime::terminationWork()
{
    if (m_didTerminate)
        co_return;
    m_didTerminate = true;
    // Without a marker from this run there is nothing to end.
    if (!m_didBeginRun)
        co_return;
    const QPointer<DiagnosticRuntime> self(this);
    const auto lifecycle = m_lifecycle;
    std::optional<DiagnosticCode> failure;
    try {
        co_await lifecycle->endRun();
    } catch (const DiagnosticLifecycleStoreError& error) {
        failure = codeOf(error.code());
    } catch (...) {
        failure = DiagnosticCode::localStateDeleteFailed;
    }
    if (self && failure)
        handToCoordinator(*failure);
}

QCoro::Task<bool> DiagnosticRuntime::notNow()
{
    const QPointer<DiagnosticReportCoordinator> coordinator(m_coordinator.get());
    if (!coordinator)
        co_return false;
    co_return co_await coordinator->discard();
}

void DiagnosticRuntime::send()
{
    // The task holds the coordinator weakly, so a press handled after its destruction does
    // nothing. A repeated press has no effect once the presentation has left `prompt`.
    spawn([coordinator = QPointer(m_coordinator.get())](std::stop_token) -> QCoro::Task<> {
        if (coordinator)
            co_await coordinator->send();
    });
}

void DiagnosticRuntime::retry()
{
    spawn([coordinator = QPointer(m_coordinator.get())](std::stop_token) -> QCoro::Task<> {
        if (coordinator)
            co_await coordinator->retry();
    });
}

void DiagnosticRuntime::done()
{
    m_coordinator->finishSent();
}

} // namespace vantro
