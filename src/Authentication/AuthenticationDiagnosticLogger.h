#pragma once

#include "Support/WallClock.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// Records, one line each, why a sign-in step failed: the answer status, the transport
// failure, or the error the sign-in screen showed. Lines carry only enumerated words and
// numbers, never a phone number, a code, a token, a service identifier or a message text.
// Callers hold this value; the production target is a small file (localTextFile).
class AuthenticationDiagnosticLogger {
public:
    enum class Operation {
        application,
        smsChallengeRequest,
        smsChallengeVerification,
        enrollmentCodeRequest,
        enrollmentVerification,
        // The session manager's refresh of the signed-in session, written when the service
        // refused it and so ended the session.
        sessionRefresh,
        // Its questions about the signed-in account (who it is, its identity), written when
        // the service refused one and so ended the session.
        accountLookup,
    };

    static QString rawValue(Operation operation);
    static std::optional<Operation> fromRawValue(QStringView raw);

    // Records one entry: the operation, a stage word and a failure word. Callable from any
    // thread.
    using RecordValue = std::function<void(Operation, const QString& stage, const QString& failure)>;

    explicit AuthenticationDiagnosticLogger(RecordValue recordValue);

    const RecordValue& recordValue() const { return m_recordValue; }

    // Stage "response", failure "http_" + the status for 100…599, else "unexpected_http_status".
    void recordUndocumentedResponse(Operation operation, int statusCode) const;

    // Stage "presentation", failure the word of the error's case ("rate_limited" for
    // tooManyRequests; "unexpected_error" for anything that is not an authentication error).
    // A cancellation is nobody's failure and writes nothing.
    void recordPresentedFailure(Operation operation, const std::exception_ptr& error) const;

    // The failure word of an authentication error case.
    static QString presentationFailureWord(const std::exception_ptr& error);

    // The network error code of a failed request found in `error`: the error itself, its
    // underlying error or that one's underlying error (three levels at most) when it is a
    // network transport failure that carries a code. On this platform the code is the
    // network stack's own (QNetworkReply::NetworkError).
    static std::optional<int> urlErrorCode(const std::exception_ptr& error);

    // $XDG_STATE_HOME/Vantro/Vantro.log ($HOME/.local/state when XDG_STATE_HOME is unset or
    // not absolute), below the state folder's real location: links leading to the state
    // folder are resolved, links below it are refused.
    static QString defaultFileURL();

    // A logger that appends to the file at `filePath` (an absolute path) while it stays
    // within `maximumBytes`, and starts it afresh with the line that would not fit. Version
    // and build come from `info`: the information of the build that runs, as every other line
    // of the log takes them (ProductConfigurationLoader::withInstalledBuild), never the
    // dictionary compiled into the program, which an update does not replace.
    static AuthenticationDiagnosticLogger localTextFile(
        const QString& filePath, qint64 maximumBytes, const QJsonObject& info);
    // Same, with the clock given.
    static AuthenticationDiagnosticLogger localTextFile(const QString& filePath, qint64 maximumBytes,
        const QJsonObject& info, std::shared_ptr<const WallClock> clock);

    // A logger that records nothing.
    static AuthenticationDiagnosticLogger disabled();

    static constexpr qint64 productionMaximumBytes = 524'288;

private:
    RecordValue m_recordValue;
};

} // namespace vantro
