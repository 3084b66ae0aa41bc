/*
 * Turns a back-end address and an account identifier into one key, so that different spellings of
 * one origin compare and hash as equal. The identifier is checked first, then the address part by
 * part; the namespace is rebuilt from scheme, host and port alone, and each refusal leaves as the
 * same protocolViolation.
 */
#include "Authentication/AccountIdentity.h"

#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/ServiceIdentifier.h"

namespace vantro {

namespace {

[[noreturn]] void refuse()
{
    throw AuthenticationServiceError(AuthenticationServiceError::Code::protocolViolation);
}

} // namespace

bool AccountIdentity::isValidAccountID(QStringView accountID)
{
    return isServiceIdentifier(accountID);
}

AccountIdentity AccountIdentity::make(const QUrl& backendURL, const QString& accountID)
{
    if (!isValidAccountID(accountID))
        refuse();
    if (!backendURL.isValid())
        refuse();
    const QString scheme = backendURL.scheme().toLower();
    const QString host = backendURL.host().toLower();
    if (scheme.isEmpty() || host.isEmpty())
        refuse();
    if (scheme == u"https") {
        // any host
    } else if (scheme == u"http") {
        // The match is on the literal text, so plain http to "localhost" is refused as well.
        if (host != u"127.0.0.1")
            refuse();
    } else {
        refuse();
    }
    if (!backendURL.userName().isEmpty() || !backendURL.password().isEmpty() || backendURL.hasQuery()
        || backendURL.hasFragment())
        refuse();
    const QString path = backendURL.path();
    if (!path.isEmpty() && path != u"/")
        refuse();

    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(host);
    // QUrl::port() gives -1 when none is written. Port 443 on https is dropped and 8443 is kept,
    // so one origin cannot yield two keys.
    const int defaultPort = scheme == u"https" ? 443 : 80;
    if (backendURL.port() != -1 && backendURL.port() != defaultPort)
        origin.setPort(backendURL.port());
    const QString text = origin.toString(QUrl::FullyEncoded);
    if (!origin.isValid() || text.isEmpty())
        refuse();
    return AccountIdentity { text, accountID };
}

} // namespace vantro
