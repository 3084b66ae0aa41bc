/*
 * Tests a cache that keeps one diagnostic report in a file until it is removed. A report is
 * validated when it is saved and again when it is loaded, against the fixture's clock, so a stored
 * report can expire. A stored report that no longer loads also blocks new saves until
 * purgeOnLaunch clears it.
 */
#include "Diagnostics/DiagnosticReportCache.h"
#include "Diagnostics/DiagnosticEnvelopeValidationError.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Support/SecureFileError.h"

#include "DiagnosticStoreFixture.h"
#include "DiagnosticTestValues.h"
#include "support/EventLoop.h"

#include <sys/stat.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using test::sampleEnvelope;

class DiagnosticReportCacheTest : public test::DiagnosticStoreFixture {
protected:
    // The sample report must not be expired at the time the clock shows. The cache is built before
    // this body runs, so it has to read the clock at each call and not keep a time from its
    // construction.
    DiagnosticReportCacheTest() { setNow(test::sampleNow()); }

    DiagnosticReportCache m_cache { directory(), m_clock };
};

TEST_F(DiagnosticReportCacheTest, FirstSavedReportStaysUntilRemoved)
{
    const DiagnosticReportEnvelope first = sampleEnvelope();
    DiagnosticReportEnvelope second = sampleEnvelope();
    // A new id makes the two reports differ, so an overwrite would show in the load below.
    second.reportId = QUuid::createUuid();

    runUntilFinished(m_cache.saveIfAbsent(first));
    // The second save is no error; it returns normally and leaves the first report in place.
    runUntilFinished(m_cache.saveIfAbsent(second));

    EXPECT_EQ(runUntilFinished(m_cache.load()), first);
    EXPECT_EQ(readRaw(DiagnosticReportCache::fileName()), DiagnosticJSONCodec::encode(first));
    EXPECT_EQ(modeOf(file(DiagnosticReportCache::fileName())), 0600u);

    runUntilFinished(m_cache.remove());
    EXPECT_EQ(runUntilFinished(m_cache.load()), std::nullopt);
    runUntilFinished(m_cache.remove()); // a missing report is success
}

TEST_F(DiagnosticReportCacheTest, InvalidReportIsNeitherSavedNorLoaded)
{
    DiagnosticReportEnvelope tooLarge = sampleEnvelope();
    tooLarge.app.version = QString(70000, u'1');
    EXPECT_THROW(runUntilFinished(m_cache.saveIfAbsent(tooLarge)), DiagnosticEnvelopeValidationError);
    EXPECT_FALSE(exists(DiagnosticReportCache::fileName()));

    // A report cached on the day of its incident has expired eight days later.
    runUntilFinished(m_cache.saveIfAbsent(sampleEnvelope()));
    setNow(test::sampleNow().addDays(8));
    try {
        runUntilFinished(m_cache.load());
        FAIL() << "loaded an expired report";
    } catch (const DiagnosticEnvelopeValidationError& error) {
        EXPECT_EQ(error.code(), DiagnosticEnvelopeValidationError::Code::incidentExpired);
    }
    // A stored report that cannot be loaded also blocks saving another.
    EXPECT_THROW(runUntilFinished(m_cache.saveIfAbsent(sampleEnvelope())), DiagnosticEnvelopeValidationError);
    // The way out of the blocked state: the purge removes the expired file that load refuses.
    runUntilFinished(m_cache.purgeOnLaunch());
    EXPECT_FALSE(exists(DiagnosticReportCache::fileName()));
}

TEST_F(DiagnosticReportCacheTest, StoredReportOfTheWrongShapeOrSizeFailsToLoad)
{
    QByteArray extraKey = DiagnosticJSONCodec::encode(sampleEnvelope());
    extraKey.replace("{\"app\"", "{\"transcript\":\"x\",\"app\"");
    writeRaw(DiagnosticReportCache::fileName(), extraKey);
    try {
        runUntilFinished(m_cache.load());
        FAIL() << "loaded";
    } catch (const DiagnosticReportShapeError& error) {
        EXPECT_EQ(error.code(), DiagnosticReportShapeErrorCode::additionalProperty);
        EXPECT_EQ(error.property(), QStringLiteral("transcript"));
    }

    // One byte more than 65536. The size is refused before the content is parsed, so the error
    // comes from the file layer and not from the JSON parser.
    writeRaw(DiagnosticReportCache::fileName(), QByteArray(65537, ' '));
    try {
        runUntilFinished(m_cache.load());
        FAIL() << "loaded";
    } catch (const SecureFileError& error) {
        EXPECT_EQ(error.code(), SecureFileError::Code::oversized);
    }

    QFile::remove(file(DiagnosticReportCache::fileName()));
    // A blocking open of a FIFO for reading waits for a writer, so a load that did this would hang
    // instead of throwing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file(DiagnosticReportCache::fileName())).constData(), 0600), 0);
    EXPECT_THROW(runUntilFinished(m_cache.load()), SecureFileError);
    EXPECT_THROW(runUntilFinished(m_cache.remove()), SecureFileError); // not a regular file: stays
}

} // namespace
} // namespace vantro
