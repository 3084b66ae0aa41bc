#pragma once

#include "API/HttpFields.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>

namespace vantro {

// The QNetworkRequest every HTTP client of ours sends: it shares nothing with other requests
// and does nothing on its own. No redirect is followed (a 3xx is handed back to the caller),
// no cookie is sent or kept, no credentials are reused, nothing is read from or written to a
// cache, and the TLS peer is always verified, whatever `tls` says (callers pass their own
// certificate authorities there, tests a private one). HTTP/1.1 only: the path whose read
// buffer bounds what Qt takes from the socket ahead of NetworkReplyCollector's body cap.
// `headerFields` are set as given, in order.
QNetworkRequest isolatedNetworkRequest(
    const QUrl& url, const HttpFields& headerFields, QSslConfiguration tls);

// The manager those requests go through: it follows no redirect, leaves each reply to whoever
// reads it (no automatic deletion), and has no cookie jar and no cache of its own. Made on the
// thread that sends with it.
std::unique_ptr<QNetworkAccessManager> isolatedNetworkAccessManager();

} // namespace vantro
