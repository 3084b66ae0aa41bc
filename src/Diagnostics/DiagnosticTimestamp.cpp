#include "Diagnostics/DiagnosticTimestamp.h"

#include <QTimeZone>

namespace vantro {
namespace {

// Digits must be ASCII; QChar::isDigit would admit other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "yyyy-MM-ddTHH:mm:ss.zzzZ", digits where the pattern has letters.
bool hasCanonicalShape(QStringView text)
{
    static constexpr char16_t pattern[] = u"dddd-dd-ddTdd:dd:dd.dddZ";
    constexpr qsizetype length = sizeof(pattern) / sizeof(pattern[0]) - 1;
    if (text.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (pattern[i] == u'd' ? !isAsciiDigit(text[i]) : text[i] != QChar(pattern[i]))
            return false;
    }
    return true;
}

QString render(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

QDateTime parse(QStringView text)
{
    QDateTime date = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    return date.isValid() ? date.toUTC() : QDateTime();
}

} // namespace

DiagnosticTimestamp DiagnosticTimestamp::fromDate(const QDateTime& date)
{
    return DiagnosticTimestamp(render(date));
}

std::optional<DiagnosticTimestamp> DiagnosticTimestamp::fromRawValue(QStringView raw)
{
    if (!isCanonical(raw))
        return std::nullopt;
    return DiagnosticTimestamp(raw.toString());
}

bool DiagnosticTimestamp::isCanonical(QStringView text)
{
    if (!hasCanonicalShape(text))
        return false;
    const QDateTime date = parse(text);
    // Writing the instant back must give the same text: that refuses text the parser
    // reads leniently (hour 24 becomes the next midnight).
    return date.isValid() && render(date) == text;
}

QDateTime DiagnosticTimestamp::date() const
{
    return parse(m_rawValue);
}

} // namespace vantro
