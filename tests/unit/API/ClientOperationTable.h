#pragma once

#include "API/Client.h"
#include "API/UndocumentedPayload.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vantro::testing_client {

// What a test sees of any operation's output: the case, and for `undocumented` its status
// and payload.
struct Observed {
    QString caseName;
    std::optional<int> undocumentedStatus;
    UndocumentedPayload payload;
};

template <typename Output> Observed observe(const Output& output)
{
    Observed observed { Output::caseName(output.kind()), std::nullopt, {} };
    if (const auto* undocumented = output.undocumented()) {
        observed.undocumentedStatus = undocumented->statusCode;
        observed.payload = undocumented->payload;
    }
    return observed;
}

struct DocumentedStatus {
    int status;
    const char* caseName;
    const char* bodySchema; // nullptr: the case takes no body
};

// One operation of the API as the client must send and read it, with a call that uses a
// sample input.
struct OperationRow {
    QString operationID;
    QByteArray method;
    QByteArray path;
    bool hasIdempotencyKey = false;
    std::optional<QByteArray> body; // the exact bytes of the sample input's body
    QList<DocumentedStatus> documented;
    std::function<QCoro::Task<Observed>(Client& client)> call;
};

// The thirteen operations, in the order of APIProtocol.
const QList<OperationRow>& operationTable();

inline constexpr const char* sampleOrderID = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr const char* sampleIdempotencyKey = "3f0c1a52-7c1e-4d55-9a5e-0b6f3e1d2c4a";

// A valid JSON body of the named schema, compact.
QByteArray validBody(const char* schema);

} // namespace vantro::testing_client
