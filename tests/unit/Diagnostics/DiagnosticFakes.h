#pragma once

#include "Diagnostics/DiagnosticEventStoring.h"
#include "Diagnostics/DiagnosticLifecycleStoreError.h"
#include "Diagnostics/DiagnosticLifecycleStoring.h"
#include "Diagnostics/DiagnosticReportBuilding.h"
#include "Diagnostics/DiagnosticReportCaching.h"
#include "Diagnostics/DiagnosticReportPresenting.h"
#include "Diagnostics/DiagnosticReportServing.h"

#include "DiagnosticTestValues.h"
#include "support/Gate.h"

#include <ostream>
#include <stdexcept>
#include <vector>

namespace vantro {

// Lives in the namespace of the state type so that GoogleTest finds it by argument-dependent
// lookup and prints readable states in failure messages.
inline void PrintTo(const DiagnosticReportViewState& state, std::ostream* out)
{
    // Indexed by the numeric value of the kind, so the names must follow the enum's order, and a
    // new kind needs a name here or the lookup runs past the array.
    static const char* kinds[] = { "prompt", "sent", "sending", "failed" };
    *out << kinds[static_cast<int>(state.kind())] << (state.isAbnormalExit() ? "(abnormal exit)" : "")
         << state.number().toStdString();
}

} // namespace vantro

namespace vantro::test {

// Builds the sample report for whatever it is given, counting its calls; may fail or wait.
class FakeReportBuilder final : public DiagnosticReportBuilding {
public:
    // The count rises before the wait, so a call held at the gate is already visible. A finished
    // build has a new identifier, the incident and times it was given, and no events; only
    // finished builds enter built, so calls may exceed its size.
    QCoro::Task<DiagnosticReportEnvelope> build(
        DiagnosticIncident incident, QDateTime occurredAt, QDateTime confirmedAt) override
    {
        ++calls;
        co_await gate.wait();
        if (fail)
            throw std::runtime_error("build failed");
        DiagnosticReportEnvelope envelope = sampleEnvelope();
        envelope.reportId = QUuid::createUuid();
        envelope.incident = incident;
        envelope.occurredAt = DiagnosticTimestamp::fromDate(occurredAt);
        envelope.consent.confirmedAt = DiagnosticTimestamp::fromDate(confirmedAt);
        envelope.events.clear();
        built.push_back(envelope);
        co_return envelope;
    }

    int calls = 0;
    bool fail = false;
    Gate gate;
    std::vector<DiagnosticReportEnvelope> built;

    FakeReportBuilder() { gate.open(); }
};

// The report cache in memory; each operation may be made to fail.
class FakeReportCache final : public DiagnosticReportCaching {
public:
    // Keeps the first report: a second save leaves the stored one alone and still succeeds. The
    // saves counter includes such calls and failed ones.
    QCoro::Task<> saveIfAbsent(DiagnosticReportEnvelope envelope) override
    {
        ++saves;
        if (failSave)
            throw std::runtime_error("save failed");
        if (!stored)
            stored = envelope;
        // The co_return makes this function a coroutine, so that the exception above travels
        // through the task to whoever awaits it instead of being thrown at the call.
        co_return;
    }
    QCoro::Task<std::optional<DiagnosticReportEnvelope>> load() override
    {
        ++loads;
        if (failLoad)
            throw std::runtime_error("load failed");
        co_return stored;
    }
    // While the gate is shut the report is still stored, and a failed removal leaves it in place
    // too. purgeOnLaunch clears it without waiting at this gate.
    QCoro::Task<> remove() override
    {
        ++removes;
        co_await removeGate.wait();
        if (failRemove)
            throw std::runtime_error("remove failed");
        stored.reset();
    }
    QCoro::Task<> purgeOnLaunch() override
    {
        ++purges;
        if (failPurge)
            throw std::runtime_error("purge failed");
        stored.reset();
        co_return;
    }

    std::optional<DiagnosticReportEnvelope> stored;
    int saves = 0, loads = 0, removes = 0, purges = 0;
    bool failSave = false, failLoad = false, failRemove = false, failPurge = false;
    Gate removeGate;

    FakeReportCache() { removeGate.open(); }
};

// Answers each submission with the next scripted outcome (success echoing the report
// identifier unless told otherwise); may wait at a gate.
class FakeReportService final : public DiagnosticReportServing {
public:
    // Records the envelope before waiting or failing, so submitted also holds attempts that never
    // succeeded.
    QCoro::Task<DiagnosticReportSuccess> submit(DiagnosticReportEnvelope envelope) override
    {
        submitted.push_back(envelope);
        co_await gate.wait();
        if (fail)
            throw std::runtime_error("upload failed");
        co_return DiagnosticReportSuccess { .diagnosticNumber = number,
            .reportId = otherReportId ? QUuid::createUuid() : envelope.reportId,
            .receivedAt = envelope.consent.confirmedAt };
    }

    std::vector<DiagnosticReportEnvelope> submitted;
    bool fail = false;
    // Makes a successful answer carry an identifier that does not match the submitted report, to
    // test how callers treat such a reply.
    bool otherReportId = false;
    QString number = QStringLiteral("RV-ABCD2345");
    Gate gate;

    FakeReportService() { gate.open(); }
};

// Records every append; may fail or report a damaged ring.
class FakeEventStore final : public DiagnosticEventStoring {
public:
    QCoro::Task<DiagnosticEventAppendOutcome> append(DiagnosticEvent event) override
    {
        co_await gate.wait();
        if (failAppend)
            throw std::runtime_error("append failed");
        appended.append(event);
        // A scripted outcome applies to one successful append, after which the value falls back to
        // appended. An append that fails leaves it unused for the next.
        co_return std::exchange(nextOutcome, DiagnosticEventAppendOutcome::appended);
    }
    // Ignores the time and the limit and returns everything recorded, so tests cannot rely on
    // filtering here.
    QCoro::Task<QList<DiagnosticEvent>> recent(QDateTime, qsizetype) override { co_return appended; }

    QList<DiagnosticEvent> appended;
    bool failAppend = false;
    DiagnosticEventAppendOutcome nextOutcome = DiagnosticEventAppendOutcome::appended;
    Gate gate;

    FakeEventStore() { gate.open(); }
};

// Run markers in memory: a scripted verdict or failure per begin, and the calls made.
class FakeLifecycleStore final : public DiagnosticLifecycleStoring {
public:
    QCoro::Task<bool> beginRun() override
    {
        calls.push_back("begin");
        co_await beginGate.wait();
        if (!beginFailures.empty()) {
            // Copied by value because the erase on the next line would invalidate a reference into
            // the vector.
            const auto [code, wroteMarker] = beginFailures.front();
            beginFailures.erase(beginFailures.begin());
            // A begin can fail after its marker was written: a pair with true throws and yet
            // leaves hasCurrentRun() true. An earlier run also stays current when the pair says
            // false.
            running = running || wroteMarker;
            throw DiagnosticLifecycleStoreError(code);
        }
        running = true;
        co_return abnormal;
    }
    QCoro::Task<> endRun() override
    {
        calls.push_back("end");
        // Without a current run, ending succeeds even if a failure is set. Otherwise endFailure
        // throws on every call until the test clears it, unlike beginFailures, which are used up
        // one by one, and the run stays current.
        if (!running)
            co_return;
        if (endFailure)
            throw DiagnosticLifecycleStoreError(*endFailure);
        running = false;
    }
    bool hasCurrentRun() const override { return running; }
    QCoro::Task<> discardMarkers() override
    {
        // Only records the call; running is left as it was.
        calls.push_back("discard");
        co_return;
    }

    bool abnormal = false;
    bool running = false;
    std::vector<std::pair<DiagnosticLifecycleStoreError::Code, bool>> beginFailures;
    std::optional<DiagnosticLifecycleStoreError::Code> endFailure;
    std::vector<std::string> calls;
    Gate beginGate;

    FakeLifecycleStore() { beginGate.open(); }
};

// Keeps every state shown.
class FakeReportPresenter final : public DiagnosticReportPresenting {
public:
    // An empty optional is kept like any other entry, so the sequence also shows when the
    // presenter was told to show nothing.
    void present(const std::optional<DiagnosticReportViewState>& state) override { states.push_back(state); }
    std::vector<std::optional<DiagnosticReportViewState>> states;
};

} // namespace vantro::test
