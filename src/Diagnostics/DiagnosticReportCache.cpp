/*
 * Keeps one validated report in a file and checks it again whenever it is read. Saving, loading
 * and removing run as worker jobs on copies of the directory and the clock pointer. Loading and
 * saving share loadReport, so a stored file that fails its checks makes saveIfAbsent fail as well,
 * instead of being overwritten.
 */
#include "Diagnostics/DiagnosticReportCache.h"

#include "Diagnostics/DiagnosticEnvelopeValidator.h"
#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Support/SecureFileError.h"

namespace vantro {
namespace {

std::optional<DiagnosticReportEnvelope> loadReport(const QString& directory, const WallClock& clock)
{
    DiagnosticFiles::ensureDirectory(directory);
    const std::optional<QByteArray> data
        = DiagnosticFiles::read(directory, DiagnosticReportCache::fileName(), DiagnosticFiles::reportLimit);
    if (!data)
        return std::nullopt;
    // Only a missing file gives nothing; a file that fails one of these three steps throws and
    // stays on disk. Validation uses the time of this read, not the time of saving.
    DiagnosticJSONCodec::validateReportShape(*data, DiagnosticFiles::reportLimit);
    DiagnosticReportEnvelope envelope
        = DiagnosticJSONCodec::decodeEnvelope(*data, DiagnosticFiles::reportLimit);
    DiagnosticEnvelopeValidator::validate(envelope, clock.currentDateTime());
    return envelope;
}

} // namespace

DiagnosticReportCache::DiagnosticReportCache(QString directory, std::shared_ptr<const WallClock> clock)
    : m_directory(std::move(directory))
    , m_clock(std::move(clock))
    , m_worker(QStringLiteral("diagnostic report"))
{
}

QCoro::Task<> DiagnosticReportCache::saveIfAbsent(DiagnosticReportEnvelope envelope)
{
    const QString directory = m_directory;
    const std::shared_ptr<const WallClock> clock = m_clock;
    co_await m_worker.run<void>([directory, clock, envelope] {
        // Validation also returns the encoded bytes, and these are what is written below.
        const QByteArray encoded = DiagnosticEnvelopeValidator::validate(envelope, clock->currentDateTime());
        if (loadReport(directory, *clock))
            return;
        // A report of exactly the limit is stored; one byte more throws before the file is
        // written.
        if (encoded.size() > DiagnosticFiles::reportLimit)
            throw SecureFileError::oversized();
        DiagnosticFiles::write(directory, fileName(), encoded);
    });
}

QCoro::Task<std::optional<DiagnosticReportEnvelope>> DiagnosticReportCache::load()
{
    const QString directory = m_directory;
    const std::shared_ptr<const WallClock> clock = m_clock;
    co_return co_await m_worker.run<std::optional<DiagnosticReportEnvelope>>(
        [directory, clock] { return loadReport(directory, *clock); });
}

QCoro::Task<> DiagnosticReportCache::remove()
{
    const QString directory = m_directory;
    co_await m_worker.run<void>([directory] {
        DiagnosticFiles::ensureDirectory(directory);
        DiagnosticFiles::remove(directory, fileName());
    });
}

QCoro::Task<> DiagnosticReportCache::purgeOnLaunch()
{
    co_await remove();
}

} // namespace vantro
