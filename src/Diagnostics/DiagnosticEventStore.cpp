/*
 * Keeps diagnostic events in one JSON file, which an append reads, filters and writes back whole,
 * and from which recent picks a report's events. Both methods run as a single job on the store's
 * worker, so the read and write of one append are not interleaved with another operation of the
 * same store. File order is append order; nothing sorts by time, so trimming from the front drops
 * what was stored first.
 */
#include "Diagnostics/DiagnosticEventStore.h"

#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Support/JsonDecodingError.h"
#include "Support/SecureFileError.h"

namespace vantro {
namespace {

struct StoredRing {
    QList<DiagnosticEvent> events;
    bool damaged = false;
};

// The stored ring; a missing file is an empty ring. Oversized or undecodable content is
// reported as damaged; unsafe entries and system errors are thrown.
StoredRing readRing(const QString& directory)
{
    std::optional<QByteArray> data;
    try {
        data = DiagnosticFiles::read(
            directory, DiagnosticEventStore::fileName(), DiagnosticFiles::eventRingLimit);
    } catch (const SecureFileError& error) {
        if (error.code() == SecureFileError::Code::oversized)
            return { {}, true };
        throw;
    }
    if (!data)
        return {};
    try {
        // One entry that does not decode fails the whole list, so no single event is salvaged from
        // a damaged ring.
        return { DiagnosticJSONCodec::decodeEvents(*data, DiagnosticFiles::eventRingLimit), false };
    } catch (const JsonDecodingError&) {
        return { {}, true };
    }
}

} // namespace

DiagnosticEventStore::DiagnosticEventStore(
    QString directory, qsizetype capacity, std::shared_ptr<const WallClock> clock)
    : m_directory(std::move(directory))
    , m_capacity(capacity)
    , m_clock(std::move(clock))
    , m_worker(QStringLiteral("diagnostic events"))
{
}

QCoro::Task<DiagnosticEventAppendOutcome> DiagnosticEventStore::append(DiagnosticEvent event)
{
    // The job runs on the worker's thread, so it gets copies and does not reach into the store's
    // members.
    const QString directory = m_directory;
    const qsizetype capacity = m_capacity;
    const std::shared_ptr<const WallClock> clock = m_clock;
    co_return co_await m_worker.run<DiagnosticEventAppendOutcome>(
        [directory, capacity, clock, event]() -> DiagnosticEventAppendOutcome {
            DiagnosticFiles::ensureDirectory(directory);
            const StoredRing stored = readRing(directory);
            const QDateTime cutoff = clock->currentDateTime().addSecs(-retentionSeconds);
            QList<DiagnosticEvent> kept;
            for (const DiagnosticEvent& existing : stored.events) {
                const QDateTime at = existing.occurredAt.date();
                // There is no upper bound here: an event dated after the current time stays in the
                // ring, and recent leaves it out through confirmedAt.
                if (at.isValid() && at >= cutoff)
                    kept.append(existing);
            }
            kept.append(event);
            // The new event survives a capacity below one: 201 events with capacity 200 lose the
            // first, while 3 with capacity 0 lose two and keep the new one.
            if (kept.size() > capacity)
                kept.remove(0, kept.size() - std::max<qsizetype>(capacity, 1));
            // Encoding comes before the write, so a timestamp it refuses leaves the stored file as
            // it was.
            const QByteArray encoded = DiagnosticJSONCodec::encode(kept);
            DiagnosticFiles::write(directory, fileName(), encoded);
            return stored.damaged ? DiagnosticEventAppendOutcome::replacedDamagedRing
                                  : DiagnosticEventAppendOutcome::appended;
        });
}

QCoro::Task<QList<DiagnosticEvent>> DiagnosticEventStore::recent(QDateTime confirmedAt, qsizetype limit)
{
    const QString directory = m_directory;
    const std::shared_ptr<const WallClock> clock = m_clock;
    co_return co_await m_worker.run<QList<DiagnosticEvent>>(
        [directory, clock, confirmedAt, limit]() -> QList<DiagnosticEvent> {
            DiagnosticFiles::ensureDirectory(directory);
            const QDateTime cutoff = clock->currentDateTime().addSecs(-retentionSeconds);
            const StoredRing stored = readRing(directory);
            QList<DiagnosticEvent> selected;
            for (const DiagnosticEvent& event : stored.events) {
                const QDateTime at = event.occurredAt.date();
                if (at.isValid() && at >= cutoff && at <= confirmedAt)
                    selected.append(event);
            }
            // A limit of 50 becomes 20, and -1 becomes 0, which empties the list.
            const qsizetype count = std::clamp<qsizetype>(limit, 0, reportLimit);
            if (selected.size() > count)
                selected.remove(0, selected.size() - count);
            return selected;
        });
}

} // namespace vantro
