#pragma once

#include "Diagnostics/DiagnosticLifecycleStoring.h"
#include "Support/Worker.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vantro {

// "running.json" holds the marker of the current (or last unfinished) run, "clean-exit.json"
// the marker of a run that ended cleanly; each is {"runId": "<UUID>", "schemaVersion": 1}.
// A run marker without a matching clean-exit marker at the next launch means the previous
// run ended abnormally. Operations run one at a time on the store's own thread.
class DiagnosticLifecycleStore final : public DiagnosticLifecycleStoring {
public:
    // Deletes a marker file by name; may throw. The default is the secure delete.
    using DeleteFile = std::function<void(const QString& directory, const QString& name)>;

    explicit DiagnosticLifecycleStore(QString directory, DeleteFile deleteFile = {});

    QCoro::Task<bool> beginRun() override;
    QCoro::Task<> endRun() override;
    bool hasCurrentRun() const override { return m_currentRunID.has_value(); }
    QCoro::Task<> discardMarkers() override;

    const std::optional<QUuid>& currentRunID() const { return m_currentRunID; }

    static QString markerName() { return QStringLiteral("running.json"); }
    static QString cleanExitName() { return QStringLiteral("clean-exit.json"); }

private:
    QString m_directory;
    DeleteFile m_deleteFile;
    std::optional<QUuid> m_currentRunID;
    Worker m_worker;
};

} // namespace vantro
