#pragma once

#include "support/LoopbackHttpResponse.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace vantro {

// The pieces every operation of the local service answers with, in the API's wire shapes.
namespace ServiceResponses {

// A JSON answer; `noStore` adds "Cache-Control: no-store", which the billing operations send.
LoopbackHttpResponse json(int status, const QJsonObject& body, bool noStore = false);
// An error body: { "code": ..., "message": ... }.
QJsonObject error(const char* code, const QString& message);
// Whether `path` is one of the billing operations (their answers carry no-store).
bool isBillingPath(const QString& path);
// The documented error body of `status` for the operation at `path`, for a script that
// makes a path fail; a bare status where the operation documents no body for it.
LoopbackHttpResponse scriptedError(const QString& path, int status);
// An instant as the API writes it: UTC, milliseconds, "Z".
QString instant(const QDateTime& when);
// The service's identifier form: 32 characters of Crockford's base-32 alphabet.
QString identifier();

} // namespace ServiceResponses
} // namespace vantro
