/*
 * Checks that a process killed in the middle of writing leaves each diagnostic file complete, in
 * some version that was really written. Every version is generated from a number that can be read
 * back out of its content, so a file can be verified by decoding the number, generating that
 * version again and comparing all bytes. A forked child writes the four files in turn until it is
 * killed, and the parent then inspects them. Files are kept between rounds, so each new writer
 * replaces what the last one left.
 */
#include "Diagnostics/DiagnosticEventStore.h"
#include "Diagnostics/DiagnosticFiles.h"
#include "Diagnostics/DiagnosticJSONCodec.h"
#include "Diagnostics/DiagnosticLifecycleStore.h"
#include "Diagnostics/DiagnosticReportCache.h"

#include "DiagnosticTestValues.h"
#include "support/ForkedChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace vantro {
namespace {

using namespace std::chrono_literals;

// Every diagnostic file in one version of its own: a ring whose length and times name the
// generation, markers and a report whose identifiers name it.
QUuid generationUuid(quint64 generation)
{
    // The low 32 bits of the generation fill the last four bytes, from which isWholeVersion reads
    // them back. Generation 1000000, for example, ends in 00 0f 42 40.
    return QUuid(0x10000000u, 0x2000, 0x4000, 0x80, 0, 0, 0, static_cast<uchar>(generation >> 24),
        static_cast<uchar>(generation >> 16), static_cast<uchar>(generation >> 8),
        static_cast<uchar>(generation));
}

QByteArray ringVersion(quint64 generation)
{
    QList<DiagnosticEvent> events;
    // Gives 1 to 200 events, the ring's capacity. Generation 1000004 gives five events, the first
    // 4 s after 1 March and the others 1 ms apart. The offsets stay below 1000 ms, so dividing the
    // first time by 1000 recovers the generation modulo 100000, and as 200 divides 100000, that
    // also fixes the count.
    const int count = static_cast<int>(generation % 200) + 1;
    for (int i = 0; i < count; ++i)
        events.append(test::sampleEvent(DiagnosticTimestamp::fromDate(
            test::utc(2026, 3, 1).addMSecs(static_cast<qint64>(generation % 100000) * 1000 + i))));
    return DiagnosticJSONCodec::encode(events);
}

QByteArray markerVersion(quint64 generation)
{
    return DiagnosticJSONCodec::encode(
        QJsonObject { { QStringLiteral("runId"), DiagnosticJSONCodec::uuidText(generationUuid(generation)) },
            { QStringLiteral("schemaVersion"), 1 } });
}

QByteArray reportVersion(quint64 generation)
{
    DiagnosticReportEnvelope envelope = test::sampleEnvelope();
    envelope.reportId = generationUuid(generation);
    // Between 1 and 20 events, so that successive reports differ in length as well as in
    // identifier while staying within the event limit.
    envelope.events = QList<DiagnosticEvent>(static_cast<qsizetype>(generation % 20) + 1, envelope.events[0]);
    return DiagnosticJSONCodec::encode(envelope);
}

// The function pointer also serves as the file's type: isWholeVersion compares it to choose how to
// decode the content.
struct DiagnosticFile {
    QString name;
    QByteArray (*version)(quint64);
};

const DiagnosticFile files[] = {
    { DiagnosticEventStore::fileName(), ringVersion },
    { DiagnosticLifecycleStore::markerName(), markerVersion },
    { DiagnosticLifecycleStore::cleanExitName(), markerVersion },
    { DiagnosticReportCache::fileName(), reportVersion },
};

// Whether the bytes are exactly the version of one generation, decoded the way the stores
// read them.
bool isWholeVersion(const DiagnosticFile& file, const QByteArray& content)
{
    try {
        quint64 generation = 0;
        if (file.version == ringVersion) {
            const QList<DiagnosticEvent> events = DiagnosticJSONCodec::decodeEvents(content, 1 << 20);
            generation = static_cast<quint64>(events.front().occurredAt.date().toMSecsSinceEpoch()
                             - test::utc(2026, 3, 1).toMSecsSinceEpoch())
                / 1000;
            // A ring's content depends only on its generation modulo 100000, which its first
            // time names.
            return content == ringVersion(generation);
        }
        if (file.version == reportVersion) {
            DiagnosticJSONCodec::validateReportShape(content, 65536);
            const QUuid id = DiagnosticJSONCodec::decodeEnvelope(content, 65536).reportId;
            generation = id.toRfc4122().right(4).toHex().toULongLong(nullptr, 16);
        } else {
            // QJsonObject orders its keys, so runId comes first and the compact text opens with
            // {"runId":" which is 10 characters. The 36 after it are the identifier. Renaming the
            // key or indenting the output would break this offset.
            const QString id = QString::fromLatin1(content.mid(10, 36));
            generation = DiagnosticJSONCodec::uuidFromText(id)->toRfc4122().right(4).toHex().toULongLong(
                nullptr, 16);
        }
        return content == file.version(generation);
    } catch (...) {
        // Content that fails to decode counts as torn, so the caller can report the file and the
        // round.
        return false;
    }
}

TEST(DiagnosticFilesInterruptionTest, WritersKilledAtRandomPointsLeaveEveryFileWholeOldOrNew)
{
    QTemporaryDir temporary;
    // Resolves links in the temporary path, such as /var on macOS, which points to /private/var,
    // since the stores refuse a linked directory on the way.
    const QString directory = QDir(temporary.path()).canonicalPath() + QStringLiteral("/Vantro/Diagnostics");
    // Writes generation 0 of every file first, so that a file a writer never reached before its
    // death is still present and whole.
    for (const DiagnosticFile& file : files)
        DiagnosticFiles::write(directory, file.name, file.version(0));

    // The fixed seed repeats the same sequence of delays, though where a write is cut still
    // depends on scheduling.
    QRandomGenerator random(36);
    for (int kill = 0; kill < 200; ++kill) {
        // Starts each writer a million generations after the last, so the identifiers in markers
        // and reports do not recur between rounds. The highest values, a little over 200 million,
        // still fit the 32 bits kept in the identifier.
        const quint64 firstGeneration = static_cast<quint64>(kill + 1) * 1'000'000;
        test::ForkedChild writer([&](const std::function<void()>& ready) {
            ready();
            // Has no end condition: the child stops only when it is killed.
            for (quint64 generation = firstGeneration;; ++generation) {
                const DiagnosticFile& file = files[generation % std::size(files)];
                DiagnosticFiles::write(directory, file.name, file.version(generation));
            }
        });
        ASSERT_TRUE(writer.waitUntilReady(10s));
        // Waits 0 to 4999 microseconds after the child is ready, so the kill falls at varying
        // points of the write loop.
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(5'000)));
        const int status = writer.kill();
        // Makes sure the kill ended the child. One that had crashed or exited by itself would
        // leave whole files without any write having been interrupted.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        for (const DiagnosticFile& file : files) {
            const std::optional<QByteArray> content = DiagnosticFiles::read(directory, file.name, 1 << 20);
            ASSERT_TRUE(content.has_value()) << file.name.toStdString() << " vanished after kill " << kill;
            ASSERT_TRUE(isWholeVersion(file, *content))
                << file.name.toStdString() << " torn after kill " << kill;
        }
    }

    // The next write of each file leaves nothing of the killed writers behind.
    for (const DiagnosticFile& file : files)
        DiagnosticFiles::write(directory, file.name, file.version(1));
    QStringList expected;
    for (const DiagnosticFile& file : files)
        expected.append(file.name);
    expected.sort();
    // Hidden and system entries are listed too, so a leftover temporary file would show up
    // whatever its name.
    EXPECT_EQ(QDir(directory).entryList(
                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        expected);
}

} // namespace
} // namespace vantro
