#pragma once

#include "API/HttpFields.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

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

} // namespace vantro
