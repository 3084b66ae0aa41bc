/*
 * Checks the text the authentication diagnostic logger produces and how it treats its log file on
 * disk. The LogFileTest cases write real files in a temporary folder under a fixed clock, so that
 * whole lines, permission bits and the size cap can be compared exactly. The later cases mostly
 * put an in-memory recorder in place of the file and look at how statuses, errors and operations
 * turn into words. The last two cover the default path, which depends on the process environment,
 * so code that reads the same variables should not run beside them.
 */
#include "Authentication/AuthenticationDiagnosticLogger.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Support/CancellationError.h"
#include "Support/FakeWallClock.h"

#include "support/LinkedHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace vantro {
namespace {

using Operation = AuthenticationDiagnosticLogger::Operation;
using Code = AuthenticationServiceError::Code;

// 2025-03-04T05:06:07.890Z: the fraction must not show in the line.
std::shared_ptr<FakeWallClock> clockAtFixedTime()
{
    // The count is milliseconds since the epoch. Its whole seconds, 1'741'064'767, give 05:06:07
    // and the leftover 890 ms would round up to 05:06:08, so the expected lines also prove that
    // the fraction is cut and not rounded.
    return std::make_shared<FakeWallClock>(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1'741'064'767'890)));
}

// Both values are JSON strings on purpose, because a value that is not text is logged as
// "unknown".
QJsonObject versionedInfo()
{
    return QJsonObject { { "CFBundleShortVersionString", "1.2.3" }, { "CFBundleVersion", "45" } };
}

// Permission bits of the path itself. A failed lstat gives 0, which matches neither 0600 nor 0700,
// so a missing file fails the comparison instead of passing unnoticed.
mode_t modeOf(const QString& path)
{
    // lstat does not follow a link in the last path component, so a link cannot borrow the mode of
    // its target.
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray
    // special bit also fails an exact comparison.
    return status.st_mode & 07777;
}

// A file that cannot be opened reads as empty, the same as an empty file, so callers compare with
// text that is not empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty root. The two
// folder levels below it, state and Vantro, do not exist until the logger or the test itself
// creates them.
class LogFileTest : public ::testing::Test {
protected:
    QString directory() const { return root.path() + QStringLiteral("/state/Vantro"); }
    QString logPath() const { return directory() + QStringLiteral("/Vantro.log"); }

    // Two calls in one test give two separate loggers on the same path and clock. That is how a
    // test can write again with another cap while the file from the earlier write is still there.
    AuthenticationDiagnosticLogger logger(qint64 cap = AuthenticationDiagnosticLogger::productionMaximumBytes,
        const QJsonObject& info = versionedInfo()) const
    {
        return AuthenticationDiagnosticLogger::localTextFile(logPath(), cap, info, clock);
    }

    // Deletes the whole tree when the fixture is destroyed.
    QTemporaryDir root;
    // Shared with the loggers, so advancing it here moves the time that an existing logger sees.
    std::shared_ptr<FakeWallClock> clock = clockAtFixedTime();
};

TEST_F(LogFileTest, FirstWriteCreatesPrivateFolderAndFileWithOneExactLine)
{
    logger().recordUndocumentedResponse(Operation::smsChallengeRequest, 418);

    EXPECT_EQ(contents(logPath()),
        "2025-03-04T05:06:07Z app=1.2.3 build=45 operation=sms_challenge_request stage=response "
        "failure=http_418\n");
    // Neither level existed before the write, so the logger had to create both, and the outer one
    // must be as private as the inner one.
    EXPECT_EQ(modeOf(directory()), 0700u);
    EXPECT_EQ(modeOf(root.path() + QStringLiteral("/state")), 0700u);
    EXPECT_EQ(modeOf(logPath()), 0600u);
}

TEST_F(LogFileTest, LinesAreAppendedInOrder)
{
    // One logger is kept across the clock change, which proves that the time is read for each line
    // and not once at construction.
    const auto log = logger();
    log.recordUndocumentedResponse(Operation::smsChallengeRequest, 503);
    // 61 seconds carry into the minutes: 05:06:07 becomes 05:07:08.
    clock->advance(std::chrono::seconds(61));
    // The callable behind recordValue takes the stage and failure words as they are, without the
    // mapping that recordUndocumentedResponse applies to a status.
    log.recordValue()(
        Operation::smsChallengeVerification, QStringLiteral("transport"), QStringLiteral("url_error_-1001"));

    EXPECT_EQ(contents(logPath()),
        "2025-03-04T05:06:07Z app=1.2.3 build=45 operation=sms_challenge_request stage=response "
        "failure=http_503\n"
        "2025-03-04T05:07:08Z app=1.2.3 build=45 operation=sms_challenge_verification stage=transport "
        "failure=url_error_-1001\n");
}

TEST_F(LogFileTest, MissingOrNonTextVersionAndBuildAreWrittenAsUnknown)
{
    // Covers both ways to "unknown" in one line: the version is present but a number, and the
    // build is absent.
    logger(AuthenticationDiagnosticLogger::productionMaximumBytes,
        QJsonObject { { "CFBundleShortVersionString", 3 } })
        .recordValue()(Operation::application, QStringLiteral("presentation"), QStringLiteral("x"));
    EXPECT_EQ(contents(logPath()),
        "2025-03-04T05:06:07Z app=unknown build=unknown operation=application stage=presentation "
        "failure=x\n");
}

// A line that brings the file exactly to the cap is appended; one byte more and the file
// starts afresh with that line alone.
TEST_F(LogFileTest, CapBoundaryAppendsOrReplacesTheWholeFile)
{
    // 94 bytes with its newline, which counts towards the cap.
    const QByteArray line
        = "2025-03-04T05:06:07Z app=1.2.3 build=45 operation=application stage=response failure=http_500\n";
    const QByteArray longer
        = "2025-03-04T05:06:07Z app=1.2.3 build=45 operation=application stage=response failure=http_5000\n";
    ASSERT_EQ(longer.size(), line.size() + 1);
    const qint64 cap = 4096;
    // Filler of 4096 - 94 = 4002 bytes. Adding the first line gives exactly 4096 and is an append;
    // adding the longer one gives 4097 and replaces the file.
    const QByteArray existing(cap - line.size(), 'x');

    struct Case {
        QByteArray failure;
        QByteArray expected;
    };
    const std::vector<Case> cases {
        { "http_500", existing + line },
        { "http_5000", longer },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        // The folder must exist before QFile can create the log, since no logger has run yet in
        // the first pass. In the second pass the call changes nothing.
        QDir().mkpath(directory());
        QFile file(logPath());
        // Truncating puts the file back to the bare filler, so the second case does not build on
        // the result of the first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(existing);
        file.close();

        // The words are passed directly because recordUndocumentedResponse could not produce
        // http_5000: a status above 599 is logged as unexpected_http_status.
        logger(cap).recordValue()(
            Operation::application, QStringLiteral("response"), QString::fromLatin1(c.failure));
        EXPECT_EQ(contents(logPath()), c.expected);
        // In the first pass QFile created the log with a mode set by the process umask, so under a
        // usual umask the 0600 must come from the logger.
        EXPECT_EQ(modeOf(logPath()), 0600u);
    }
}

// A cap of 10 is shorter than any line. The new line is neither cut nor dropped but becomes the
// whole file, so the file can exceed its cap when a single line does.
TEST_F(LogFileTest, LineLongerThanTheCapStillReplacesTheFile)
{
    logger().recordUndocumentedResponse(Operation::smsChallengeRequest, 500);
    logger(10).recordUndocumentedResponse(Operation::smsChallengeRequest, 501);
    EXPECT_EQ(contents(logPath()),
        "2025-03-04T05:06:07Z app=1.2.3 build=45 operation=sms_challenge_request stage=response "
        "failure=http_501\n");
}

TEST_F(LogFileTest, WideModeIsRepairedOnTheNextWrite)
{
    logger().recordUndocumentedResponse(Operation::smsChallengeRequest, 500);
    // Opens the file to other readers, as an outside change might. The logger has to correct the
    // mode of a file that already exists, not just set it at creation.
    ASSERT_EQ(::chmod(QFile::encodeName(logPath()).constData(), 0644), 0);
    logger().recordUndocumentedResponse(Operation::smsChallengeRequest, 501);
    EXPECT_EQ(modeOf(logPath()), 0600u);
    // Two newlines mean that the first line survived, so the mode was repaired while appending and
    // not by starting a new file.
    EXPECT_EQ(contents(logPath()).count('\n'), 2);
}

TEST_F(LogFileTest, SymbolicLinkAtTheLogPathIsNeverWrittenThrough)
{
    // The folder is made by hand so that the link can sit at the log path before any logger runs.
    QDir().mkpath(directory());
    const QString target = root.path() + QStringLiteral("/elsewhere.txt");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("original\n");
    file.close();
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(logPath()).constData()), 0);

    // The target holds 9 bytes, far below the default cap, so this call takes the append path,
    // while a cap of 1 sends the next call down the replace path. Each path has to refuse the link
    // by itself.
    logger().recordUndocumentedResponse(Operation::smsChallengeRequest, 500); // would append
    logger(1).recordUndocumentedResponse(Operation::smsChallengeRequest, 500); // would replace

    EXPECT_EQ(contents(target), "original\n");
    // The replacing write must not swap the link for a regular file either.
    EXPECT_TRUE(QFileInfo(logPath()).isSymLink());
}

TEST_F(LogFileTest, SymbolicLinkOnTheFolderPathIsRefused)
{
    // The target is a real, writable folder, so a logger that followed the link would succeed and
    // leave a file for the last check to find.
    QDir().mkpath(root.path() + QStringLiteral("/real"));
    ASSERT_EQ(::symlink(QFile::encodeName(root.path() + QStringLiteral("/real")).constData(),
                  QFile::encodeName(root.path() + QStringLiteral("/state")).constData()),
        0);
    // The refusal stays inside the logger: an exception here would fail the test, so a caller does
    // not have to handle a log that cannot be written.
    logger().recordUndocumentedResponse(Operation::smsChallengeRequest, 500);
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/real/Vantro/Vantro.log")));
}

TEST_F(LogFileTest, ConcurrentWritersProduceWholeLines)
{
    // Both threads use this one logger by reference, so they must be joined before it goes out of
    // scope and before the file is read.
    const auto log = logger();
    constexpr int perThread = 50;
    std::thread first([&] {
        for (int i = 0; i < perThread; ++i)
            log.recordUndocumentedResponse(Operation::smsChallengeRequest, 500);
    });
    std::thread second([&] {
        for (int i = 0; i < perThread; ++i)
            log.recordUndocumentedResponse(Operation::smsChallengeVerification, 503);
    });
    first.join();
    second.join();

    const auto lines = contents(logPath()).split('\n');
    // 100 lines that each end in a newline split into 101 parts, the last one empty. A lost line
    // or a missing newline changes the count.
    ASSERT_EQ(lines.size(), 2 * perThread + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    // The order between the threads is left open; each line just has to end in the full text of
    // one writer, which a line broken up by the other would not.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].endsWith("operation=sms_challenge_request stage=response failure=http_500")
            || lines[i].endsWith("operation=sms_challenge_verification stage=response failure=http_503"))
            << lines[i].toStdString();
    }
}

// The words a logger records, captured in memory.
struct Recorded {
    std::vector<std::tuple<Operation, QString, QString>> entries;
    // The logger's closure keeps a pointer to this object, so the object must outlive the logger
    // and stay where it is. The tests meet this by using the logger as a temporary within one
    // statement.
    AuthenticationDiagnosticLogger logger()
    {
        return AuthenticationDiagnosticLogger(
            [this](Operation operation, const QString& stage, const QString& failure) {
                entries.emplace_back(operation, stage, failure);
            });
    }
};

TEST(AuthenticationDiagnosticLoggerTest, UndocumentedStatusWords)
{
    // The accepted range is 100 to 599 with both ends included. Outside it the number is left out
    // of the word, so -1 and 600 look the same in the log.
    const std::vector<std::pair<int, QString>> cases {
        { 99, "unexpected_http_status" },
        { 100, "http_100" },
        { 418, "http_418" },
        { 599, "http_599" },
        { 600, "unexpected_http_status" },
        { -1, "unexpected_http_status" },
    };
    for (const auto& [status, word] : cases) {
        // A new recorder for each case, so that exactly one entry is expected and it belongs to
        // this status.
        Recorded recorded;
        recorded.logger().recordUndocumentedResponse(Operation::smsChallengeRequest, status);
        ASSERT_EQ(recorded.entries.size(), 1u);
        EXPECT_EQ(
            recorded.entries[0], std::make_tuple(Operation::smsChallengeRequest, QString("response"), word))
            << status;
    }
}

TEST(AuthenticationDiagnosticLoggerTest, PresentedFailureWordForEveryCase)
{
    // The arguments 2, 30 and 20 appear in none of the expected words, so a new code needs one
    // fixed word whatever it carries. The word can differ from the code's name: tooManyRequests
    // becomes rate_limited.
    const std::vector<std::pair<AuthenticationServiceError, QString>> cases {
        { AuthenticationServiceError::verificationIncorrect(2), "verification_incorrect" },
        { AuthenticationServiceError::verificationRetryLimited(30), "verification_retry_limited" },
        { AuthenticationServiceError::verificationLocked(30), "verification_locked" },
        { AuthenticationServiceError::sendCooldown(30), "send_cooldown" },
        { AuthenticationServiceError::sendQuotaLimited(30), "send_quota_limited" },
        { AuthenticationServiceError::tooManyRequests(30), "rate_limited" },
        { AuthenticationServiceError::serviceUnavailable(), "service_unavailable" },
        { AuthenticationServiceError::serviceUnavailable(20), "service_unavailable" },
        { AuthenticationServiceError(Code::invalidPhone), "invalid_phone" },
        { AuthenticationServiceError(Code::invalidEnrollmentCredential), "invalid_enrollment_credential" },
        { AuthenticationServiceError(Code::invalidVerificationCode), "invalid_verification_code" },
        { AuthenticationServiceError(Code::verificationCodeInvalidOrExpired),
            "verification_code_invalid_or_expired" },
        { AuthenticationServiceError(Code::smsChallengeExpired), "sms_challenge_expired" },
        { AuthenticationServiceError(Code::smsChallengeExhausted), "sms_challenge_exhausted" },
        { AuthenticationServiceError(Code::phoneNotAllowed), "phone_not_allowed" },
        { AuthenticationServiceError(Code::authenticationRequired), "authentication_required" },
        { AuthenticationServiceError(Code::sessionReplaced), "session_replaced" },
        { AuthenticationServiceError(Code::sessionReplayed), "session_replayed" },
        { AuthenticationServiceError(Code::accountDisabled), "account_disabled" },
        { AuthenticationServiceError(Code::protocolViolation), "protocol_violation" },
    };
    // Stops a row from being dropped by mistake. Adding a code means adding its row and raising
    // this count.
    ASSERT_EQ(cases.size(), 20u); // 19 cases, serviceUnavailable twice
    for (const auto& [error, word] : cases) {
        Recorded recorded;
        recorded.logger().recordPresentedFailure(
            Operation::smsChallengeRequest, std::make_exception_ptr(error));
        ASSERT_EQ(recorded.entries.size(), 1u);
        EXPECT_EQ(recorded.entries[0],
            std::make_tuple(Operation::smsChallengeRequest, QString("presentation"), word))
            << error;
    }

    // An error of another type gets one fixed word. Its message here holds a response body and a
    // phone number, which is why the text of what() must not reach the log.
    Recorded other;
    other.logger().recordPresentedFailure(Operation::smsChallengeRequest,
        std::make_exception_ptr(std::runtime_error("HTTP body with 13912345678")));
    ASSERT_EQ(other.entries.size(), 1u);
    EXPECT_EQ(std::get<2>(other.entries[0]), QStringLiteral("unexpected_error"));
}

TEST(AuthenticationDiagnosticLoggerTest, CancellationIsNotAPresentedFailure)
{
    Recorded recorded;
    recorded.logger().recordPresentedFailure(
        Operation::smsChallengeRequest, std::make_exception_ptr(CancellationError()));
    // No entry at all, not even unexpected_error: cancelling is an expected way to end, so it must
    // be told apart before the fallback word applies.
    EXPECT_TRUE(recorded.entries.empty());
}

TEST(AuthenticationDiagnosticLoggerTest, OperationRawValuesRoundTrip)
{
    // These words are what a log line shows after "operation=", so renaming one changes the log
    // format as well as the lookup.
    const std::vector<std::pair<Operation, QString>> cases {
        { Operation::application, "application" },
        { Operation::smsChallengeRequest, "sms_challenge_request" },
        { Operation::smsChallengeVerification, "sms_challenge_verification" },
        { Operation::enrollmentCodeRequest, "enrollment_code_request" },
        { Operation::enrollmentVerification, "enrollment_verification" },
        { Operation::sessionRefresh, "session_refresh" },
        { Operation::accountLookup, "account_lookup" },
    };
    for (const auto& [operation, raw] : cases) {
        EXPECT_EQ(AuthenticationDiagnosticLogger::rawValue(operation), raw);
        EXPECT_EQ(AuthenticationDiagnosticLogger::fromRawValue(raw), operation);
    }
    // The lookup is case-sensitive, and an unknown word gives no value instead of falling back to
    // application.
    EXPECT_EQ(AuthenticationDiagnosticLogger::fromRawValue(u"Application"), std::nullopt);
}

TEST(AuthenticationDiagnosticLoggerTest, DefaultFileLivesUnderTheStateFolder)
{
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The isNull check at the end relies on that to restore just what was there.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/tmp/state-home");
    EXPECT_EQ(AuthenticationDiagnosticLogger::defaultFileURL(),
        QStringLiteral("/tmp/state-home/Vantro/Vantro.log"));
    // A relative value is treated like an unset one and leads to the folder below the home
    // directory.
    qputenv("XDG_STATE_HOME", "relative/path");
    EXPECT_EQ(AuthenticationDiagnosticLogger::defaultFileURL(),
        QDir::homePath() + "/.local/state/Vantro/Vantro.log");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(AuthenticationDiagnosticLogger::defaultFileURL(),
        QDir::homePath() + "/.local/state/Vantro/Vantro.log");
    if (!saved.isNull())
        qputenv("XDG_STATE_HOME", saved);
}

// A state folder reached through a link (HOME itself, ~/.local, XDG_STATE_HOME): the log is
// written at the folder's real location instead of being refused line after line.
TEST(AuthenticationDiagnosticLoggerTest, DefaultFileBehindALinkedStateFolderIsWritten)
{
    for (const auto link : { test::LinkedHome::Link::home, test::LinkedHome::Link::dotLocal,
             test::LinkedHome::Link::stateHome }) {
        SCOPED_TRACE(test::LinkedHome::name(link));
        // defaultFileURL takes no argument and finds this home through the process environment, so
        // the object has to exist before the call below.
        const test::LinkedHome home(link);
        ASSERT_TRUE(home.isValid());
        const QString real = home.realStateHome() + QStringLiteral("/Vantro/Vantro.log");
        // The returned path already has its links resolved. Without that, localTextFile would
        // refuse it, as it does for a link on the folder path.
        EXPECT_EQ(AuthenticationDiagnosticLogger::defaultFileURL(), real);

        const auto logger = AuthenticationDiagnosticLogger::localTextFile(
            AuthenticationDiagnosticLogger::defaultFileURL(), 4096, versionedInfo(), clockAtFixedTime());
        logger.recordUndocumentedResponse(Operation::smsChallengeRequest, 502);
        EXPECT_EQ(contents(real),
            "2025-03-04T05:06:07Z app=1.2.3 build=45 operation=sms_challenge_request stage=response "
            "failure=http_502\n");
        // The same file as the environment names it.
        EXPECT_EQ(contents(home.stateHome() + QStringLiteral("/Vantro/Vantro.log")), contents(real));
        EXPECT_EQ(modeOf(real), 0600u);
    }
}

} // namespace
} // namespace vantro
