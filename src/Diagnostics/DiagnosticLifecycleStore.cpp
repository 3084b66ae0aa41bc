/*
 * Records a run in two small marker files so that the next launch can tell whether it ended
 * cleanly. beginRun judges the markers left behind and then writes a new run identifier; endRun
 * needs that identifier to write the clean-exit marker before it removes both files. The file work
 * happens in worker jobs, and those of beginRun and endRun return an outcome instead of throwing.
 * The coroutine applies the outcome to m_currentRunID first and raises the error afterwards, so a
 * job that failed halfway still updates the identifier.
 */
#include "Diagnostics/DiagnosticLifecycleStore.h"

#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Diagnostics/DiagnosticLifecycleStoreError.h"
#include "Support/JsonReader.h"
#include "Support/SecureFileError.h"

#include <QJsonObject>

#include <cerrno>

namespace vantro {
namespace {

using Code = DiagnosticLifecycleStoreError::Code;
using Cause = DiagnosticLifecycleStoreFailureCause;

// A link or another kind of entry where a folder or a marker should be: the file layer
// refuses it (a link at a file's own name is refused by the open, with ELOOP).
Cause causeOf(const SecureFileError& error)
{
    // A system error counts as an unsafe path only with ELOOP; one with EACCES, for example, gives
    // other.
    const bool unsafe = error.code() == SecureFileError::Code::unsafePath
        || (error.code() == SecureFileError::Code::systemError && error.systemErrorCode() == ELOOP);
    return unsafe ? Cause::unsafePath : Cause::other;
}

// A marker's run identifier, or nothing for a missing file. Any failure (unreadable,
// oversized, undecodable, another schema version, unsafe) is readFailed. Members other than
// the two are ignored.
std::optional<QUuid> readMarker(const QString& directory, const QString& name)
{
    try {
        const std::optional<QByteArray> data
            = DiagnosticFiles::read(directory, name, DiagnosticFiles::markerLimit);
        if (!data)
            return std::nullopt;
        const JsonKeyedContainer marker
            = JsonReader::read(*data, DiagnosticFiles::markerLimit).keyedContainer();
        const QString runId = marker.decodeString(QStringLiteral("runId"));
        if (marker.decodeInteger(QStringLiteral("schemaVersion")) != 1)
            throw DiagnosticLifecycleStoreError(Code::readFailed);
        const std::optional<QUuid> uuid = DiagnosticJSONCodec::uuidFromText(runId);
        if (!uuid)
            throw DiagnosticLifecycleStoreError(Code::readFailed);
        return uuid;
    } catch (const DiagnosticLifecycleStoreError&) {
        // Errors thrown inside the try block already have the right code, so they pass unchanged
        // instead of falling into the catch-all below.
        throw;
    } catch (const SecureFileError& error) {
        throw DiagnosticLifecycleStoreError(Code::readFailed, causeOf(error));
    } catch (...) {
        throw DiagnosticLifecycleStoreError(Code::readFailed);
    }
}

// Writes the two members that readMarker demands, with the version it accepts, so the two
// functions have to change together.
void writeMarker(const QString& directory, const QString& name, const QUuid& runId)
{
    try {
        const QJsonObject marker { { QStringLiteral("runId"), DiagnosticJSONCodec::uuidText(runId) },
            { QStringLiteral("schemaVersion"), 1 } };
        DiagnosticFiles::write(directory, name, DiagnosticJSONCodec::encode(marker));
    } catch (const SecureFileError& error) {
        throw DiagnosticLifecycleStoreError(Code::writeFailed, causeOf(error));
    } catch (...) {
        throw DiagnosticLifecycleStoreError(Code::writeFailed);
    }
}

// What a job did, for the main thread to apply to the run identifier before the error (if
// any) is raised.
struct BeginOutcome {
    // Set once the new run marker is written, even if a later step failed.
    std::optional<QUuid> writtenRunID;
    bool previousRunAbnormal = false;
    std::optional<Code> error;
    Cause cause = Cause::other;
};

// runCleared is true once the run marker is gone, whatever became of the clean-exit marker.
struct EndOutcome {
    bool runCleared = false;
    std::optional<Code> error;
};

} // namespace

// An empty deleteFile is replaced here, so the jobs can call m_deleteFile without testing it.
DiagnosticLifecycleStore::DiagnosticLifecycleStore(QString directory, DeleteFile deleteFile)
    : m_directory(std::move(directory))
    , m_deleteFile(deleteFile ? std::move(deleteFile) : DeleteFile(&DiagnosticFiles::remove))
    , m_worker(QStringLiteral("diagnostic run markers"))
{
}

QCoro::Task<bool> DiagnosticLifecycleStore::beginRun()
{
    // The job runs on the worker's thread, so it works on copies and leaves the members alone.
    const QString directory = m_directory;
    const DeleteFile deleteFile = m_deleteFile;
    const BeginOutcome outcome = co_await m_worker.run<BeginOutcome>([directory,
                                                                         deleteFile]() -> BeginOutcome {
        try {
            DiagnosticFiles::ensureDirectory(directory);
        } catch (const SecureFileError& error) {
            return { .error = Code::writeFailed, .cause = causeOf(error) };
        } catch (...) {
            return { .error = Code::writeFailed };
        }
        // Both markers are read before anything is written, because the new run marker replaces
        // the record of the previous run. A failed read ends the job with both files still in
        // place and no current run.
        std::optional<QUuid> running;
        std::optional<QUuid> cleanExit;
        try {
            running = readMarker(directory, markerName());
            cleanExit = readMarker(directory, cleanExitName());
        } catch (const DiagnosticLifecycleStoreError& error) {
            return { .error = error.code(),
                .cause = error.isUnsafePath() ? Cause::unsafePath : Cause::other };
        }
        // Without a run marker the answer is false, whatever the clean-exit marker holds. Run
        // marker A with no clean-exit marker, or with one for B, gives true. A with A gives false:
        // endRun recorded the exit but the run marker was not deleted.
        const bool abnormal = running.has_value() && (!cleanExit || *cleanExit != *running);
        const QUuid runId = QUuid::createUuid();
        try {
            writeMarker(directory, markerName(), runId);
        } catch (const DiagnosticLifecycleStoreError& error) {
            return { .error = error.code(),
                .cause = error.isUnsafePath() ? Cause::unsafePath : Cause::other };
        }
        // If this delete fails, the leftover marker names an older run, so it does not match the
        // new identifier and cannot make this run look clean.
        try {
            deleteFile(directory, cleanExitName());
        } catch (...) {
            return { .writtenRunID = runId, .previousRunAbnormal = abnormal, .error = Code::deleteFailed };
        }
        return { .writtenRunID = runId, .previousRunAbnormal = abnormal, .error = std::nullopt };
    });
    // Stored before the throw, because endRun can close the run only if it knows the identifier.
    // After deleteFailed the caller gets the error and not the abnormal flag.
    if (outcome.writtenRunID)
        m_currentRunID = outcome.writtenRunID;
    if (outcome.error)
        throw DiagnosticLifecycleStoreError(*outcome.error, outcome.cause);
    co_return outcome.previousRunAbnormal;
}

QCoro::Task<> DiagnosticLifecycleStore::endRun()
{
    if (!m_currentRunID)
        co_return;
    const QString directory = m_directory;
    const DeleteFile deleteFile = m_deleteFile;
    const QUuid runId = *m_currentRunID;
    const EndOutcome outcome
        = co_await m_worker.run<EndOutcome>([directory, deleteFile, runId]() -> EndOutcome {
              // The clean-exit marker is written before the run marker is deleted: if the process
              // stops between the two, the next launch finds equal identifiers and sees a clean
              // exit. A failed write is only remembered, since removing the run marker is enough
              // for the next launch to report no abnormal end.
              bool wroteCleanExit = true;
              try {
                  writeMarker(directory, cleanExitName(), runId);
              } catch (...) {
                  wroteCleanExit = false;
              }
              try {
                  deleteFile(directory, markerName());
              } catch (...) {
                  // The identifier is kept, so endRun can be called again. If the write failed
                  // too, only deleteFailed is reported.
                  return { .runCleared = false, .error = Code::deleteFailed };
              }
              if (!wroteCleanExit)
                  return { .runCleared = true, .error = Code::writeFailed };
              try {
                  deleteFile(directory, cleanExitName());
              } catch (...) {
                  // The run still counts as ended, because a clean-exit marker alone does not
                  // affect the result of beginRun.
                  return { .runCleared = true, .error = Code::deleteFailed };
              }
              return { .runCleared = true, .error = std::nullopt };
          });
    // Compared again because the member may have changed during the co_await; a newer run must
    // keep its identifier.
    if (outcome.runCleared && m_currentRunID == runId)
        m_currentRunID.reset();
    if (outcome.error)
        throw DiagnosticLifecycleStoreError(*outcome.error);
}

QCoro::Task<> DiagnosticLifecycleStore::discardMarkers()
{
    const QString directory = m_directory;
    const DeleteFile deleteFile = m_deleteFile;
    co_await m_worker.run<void>([directory, deleteFile] {
        try {
            // If the first delete throws, the clean-exit marker is not tried. m_currentRunID is
            // not changed by either result.
            deleteFile(directory, markerName());
            deleteFile(directory, cleanExitName());
        } catch (...) {
            throw DiagnosticLifecycleStoreError(Code::deleteFailed);
        }
    });
}

} // namespace vantro
