/*
 * Turns sign-in failures into short words and hands them to one stored function, m_recordValue,
 * which decides where they go. The record methods choose the stage and failure words;
 * localTextFile binds the function to a writer that stamps the time, version and build and appends
 * a line, while disabled binds it to nothing. urlErrorCode stands apart: it only searches an error
 * for a network code and records nothing.
 */
#include "Authentication/AuthenticationDiagnosticLogger.h"

#include "API/ClientError.h"
#include "API/NetworkTransportError.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Support/CancellationError.h"
#include "Support/LogFile.h"
#include "Support/RawValueTable.h"
#include "Support/ResolvedDirectory.h"
#include "Support/SystemWallClock.h"

#include <QDateTime>

namespace vantro {

namespace {

// The words carry no keys, so they stand in the order of the enumerators: a new Operation needs
// its word at the same position and a larger size.
constexpr RawValueTable<AuthenticationDiagnosticLogger::Operation, 7> operationRawValues { {
    u"application",
    u"sms_challenge_request",
    u"sms_challenge_verification",
    u"enrollment_code_request",
    u"enrollment_verification",
    u"session_refresh",
    u"account_lookup",
} };

using Operation = AuthenticationDiagnosticLogger::Operation;

// Formats each record as one line of the log file (Support/LogFile: capped, 0600 in a 0700
// folder, no link followed, a line that cannot be written is lost).
class AuthenticationDiagnosticFileWriter final {
public:
    AuthenticationDiagnosticFileWriter(QString filePath, qint64 maximumBytes, QString version, QString build,
        std::shared_ptr<const WallClock> clock)
        : m_file(std::move(filePath), maximumBytes)
        , m_version(std::move(version))
        , m_build(std::move(build))
        , m_clock(std::move(clock))
    {
    }

    void write(const QString& operation, const QString& stage, const QString& failure)
    {
        // The conversion to UTC has to stay, because the "Z" below is appended as plain text
        // whatever the time zone.
        const QDateTime now = m_clock->currentDateTime().toUTC();
        const QString time = now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + u'Z';
        // One arg call with all six values fills the places in a single pass, so a "%" sequence
        // inside a version text is not expanded.
        m_file.append(QStringLiteral("%1 app=%2 build=%3 operation=%4 stage=%5 failure=%6\n")
                          .arg(time, m_version, m_build, operation, stage, failure)
                          .toUtf8());
    }

private:
    const LogFile m_file;
    const QString m_version;
    const QString m_build;
    const std::shared_ptr<const WallClock> m_clock;
};

QString infoText(const QJsonObject& info, const QString& key)
{
    // A missing key yields an undefined value, which is not a string, so it ends as "unknown" just
    // as a number would.
    const QJsonValue value = info.value(key);
    return value.isString() ? value.toString() : QStringLiteral("unknown");
}

} // namespace

QString AuthenticationDiagnosticLogger::rawValue(Operation operation)
{
    return operationRawValues.rawValue(operation);
}

std::optional<Operation> AuthenticationDiagnosticLogger::fromRawValue(QStringView raw)
{
    return operationRawValues.fromRawValue(raw);
}

AuthenticationDiagnosticLogger::AuthenticationDiagnosticLogger(RecordValue recordValue)
    : m_recordValue(std::move(recordValue))
{
}

void AuthenticationDiagnosticLogger::recordUndocumentedResponse(Operation operation, int statusCode) const
{
    // 404 gives "http_404"; 0 or 600 gives the fixed word.
    const QString failure = statusCode >= 100 && statusCode <= 599 ? QStringLiteral("http_%1").arg(statusCode)
                                                                   : QStringLiteral("unexpected_http_status");
    m_recordValue(operation, QStringLiteral("response"), failure);
}

QString AuthenticationDiagnosticLogger::presentationFailureWord(const std::exception_ptr& error)
{
    using Code = AuthenticationServiceError::Code;
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const AuthenticationServiceError& authentication) {
        // Taken out before the general rule, which would give "too_many_requests".
        if (authentication.code() == Code::tooManyRequests)
            return QStringLiteral("rate_limited");
        // The case name in lower-case words joined by underscores.
        const QString name = AuthenticationServiceError::caseName(authentication.code());
        QString word;
        // "sendCooldown" becomes "send_cooldown". The case names start in lower case, so no word
        // begins with an underscore.
        for (const QChar c : name) {
            if (c.isUpper()) {
                word += u'_';
                word += c.toLower();
            } else {
                word += c;
            }
        }
        return word;
    } catch (...) {
        return QStringLiteral("unexpected_error");
    }
}

void AuthenticationDiagnosticLogger::recordPresentedFailure(
    Operation operation, const std::exception_ptr& error) const
{
    // This first rethrow only sorts out cancellation. The empty catch-all lets any other error go
    // on to the record below, where presentationFailureWord rethrows it again to find its word.
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return;
    } catch (...) {
    }
    m_recordValue(operation, QStringLiteral("presentation"), presentationFailureWord(error));
}

std::optional<int> AuthenticationDiagnosticLogger::urlErrorCode(const std::exception_ptr& error)
{
    std::exception_ptr current = error;
    // A wrapper without a cause leaves current null, which ends the loop before it could be
    // rethrown. A transport error inside two ClientErrors is found on the last pass; inside three
    // it is not reached.
    for (int level = 0; level < 3 && current; ++level) {
        try {
            std::rethrow_exception(current);
        } catch (const NetworkTransportError& transport) {
            // The transport's own refusals (a body over its cap) carry no network code.
            if (transport.networkError() == QNetworkReply::NoError)
                return std::nullopt;
            return static_cast<int>(transport.networkError());
        } catch (const ClientError& client) {
            current = client.underlyingError();
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString AuthenticationDiagnosticLogger::defaultFileURL()
{
    return ResolvedDirectory::stateHome() + QStringLiteral("/Vantro/Vantro.log");
}

AuthenticationDiagnosticLogger AuthenticationDiagnosticLogger::localTextFile(
    const QString& filePath, qint64 maximumBytes, const QJsonObject& info)
{
    // The clock is a shared object that this pointer does not own, hence the deleter that does
    // nothing.
    return localTextFile(filePath, maximumBytes, info,
        std::shared_ptr<const WallClock>(&SystemWallClock::shared(), [](const WallClock*) {}));
}

AuthenticationDiagnosticLogger AuthenticationDiagnosticLogger::localTextFile(const QString& filePath,
    qint64 maximumBytes, const QJsonObject& info, std::shared_ptr<const WallClock> clock)
{
    auto writer = std::make_shared<AuthenticationDiagnosticFileWriter>(filePath, maximumBytes,
        infoText(info, QStringLiteral("CFBundleShortVersionString")),
        infoText(info, QStringLiteral("CFBundleVersion")), std::move(clock));
    // Capturing the writer by shared_ptr keeps it alive as long as the function and lets copies of
    // the logger append through the same writer.
    return AuthenticationDiagnosticLogger(
        [writer](Operation operation, const QString& stage, const QString& failure) {
            writer->write(rawValue(operation), stage, failure);
        });
}

AuthenticationDiagnosticLogger AuthenticationDiagnosticLogger::disabled()
{
    // An empty function body rather than an empty std::function, which would throw
    // bad_function_call when a record method called it.
    return AuthenticationDiagnosticLogger([](Operation, const QString&, const QString&) {});
}

} // namespace vantro
