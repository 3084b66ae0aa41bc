#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <iosfwd>
#include <utility>

namespace vantro {

// One HTTP/1.1 request exactly as a loopback server received it.
struct LoopbackHttpRequest {
    using Header = std::pair<QByteArray, QByteArray>;

    QByteArray method;
    QByteArray target; // path with query, as sent
    QByteArray version;
    QList<Header> headers; // in the order sent, names as sent, values without surrounding blanks
    QByteArray body; // decoded when sent with chunked transfer coding
    QByteArray raw; // every byte of the request, head and body, as it arrived
    int connection = 0; // which accepted connection carried it, counting from 0

    // The first value of a header, names compared case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QString path() const; // the target without its query
    QUrlQuery query() const;

    enum class ParseStatus { incomplete, complete, malformed };
    // Takes one complete request off the front of `buffer`; leaves `buffer` alone when
    // it does not hold a whole request yet or holds something that is not HTTP/1.x.
    static ParseStatus parse(QByteArray& buffer, LoopbackHttpRequest& request);

    bool operator==(const LoopbackHttpRequest&) const = default;
};

void PrintTo(const LoopbackHttpRequest& request, std::ostream* out);

} // namespace vantro
