#pragma once

#include <QDateTime>
#include <QString>

namespace vantro {

// The date-time wire form of every JSON body of the cloud HTTP API. It writes UTC with
// exactly three fractional digits and "Z"; it reads an RFC 3339 date-time with fractional
// seconds and, failing that, one without, with "Z" or a numeric offset. The transcoder
// holds no state, so one value serves any number of concurrent reads and writes.
class CloudRFC3339DateTranscoder {
public:
    // Throws JsonEncodingError for an invalid instant or one outside the years 0001–9999.
    QString encode(const QDateTime& date) const;
    // Throws JsonDecodingError (data corrupted, empty coding path) for a text that is no
    // RFC 3339 date-time, or one whose instant encode() would refuse (outside the years
    // 0001–9999 in UTC); the JSON reader places the failure at the value.
    QDateTime decode(const QString& text) const;
};

} // namespace vantro
