#pragma once

#include "Diagnostics/DiagnosticEventStoring.h"
#include "Support/WallClock.h"
#include "Support/Worker.h"

#include <QString>

#include <memory>

namespace vantro {

// The event ring "events.json": at most `capacity` events, none older than seven days as of
// the last append. Operations run one at a time on the store's own thread.
//
// A ring that cannot be decoded, or is larger than its 1 MiB limit, would otherwise fail
// every later append and every report for good; the next append replaces it by a ring with
// only the new event and says so, and `recent` treats it as empty. A symbolic link or any
// entry that is not a regular file is still refused and left alone.
class DiagnosticEventStore final : public DiagnosticEventStoring {
public:
    static constexpr qsizetype defaultCapacity = 200;
    static constexpr qint64 retentionSeconds = 604800;
    static constexpr qsizetype reportLimit = 20;

    DiagnosticEventStore(QString directory, qsizetype capacity, std::shared_ptr<const WallClock> clock);

    QCoro::Task<DiagnosticEventAppendOutcome> append(DiagnosticEvent event) override;
    QCoro::Task<QList<DiagnosticEvent>> recent(QDateTime confirmedAt, qsizetype limit) override;

    const QString& directory() const { return m_directory; }
    static QString fileName() { return QStringLiteral("events.json"); }

private:
    QString m_directory;
    qsizetype m_capacity;
    std::shared_ptr<const WallClock> m_clock;
    Worker m_worker;
};

} // namespace vantro
