/*
 * A payment link passes a chain of tests, and the first one that fails ends the check with false.
 * The text as a whole comes first: size, white space, control characters, prefix and percent
 * escapes. URIGrammar then walks it from left to right, and QUrl splits it so that the host, user
 * part and query items can be looked at. Both parsers are needed: the walker leaves the address
 * inside brackets to QUrl, and QUrl lets through characters that the walker refuses. Nothing is
 * kept between calls.
 */
#include "Billing/BillingPaymentCredential.h"

#include <QStringView>
#include <QUrl>
#include <QUrlQuery>

namespace vantro {

namespace {

constexpr qsizetype maximumUTF8Bytes = 2048;

bool isAsciiHexDigit(char32_t scalar)
{
    return (scalar >= U'0' && scalar <= U'9') || (scalar >= U'A' && scalar <= U'F')
        || (scalar >= U'a' && scalar <= U'f');
}

// White space and line breaks: the separators (Zs, Zl, Zp), U+0009 to U+000D and U+0085.
bool isWhiteSpaceOrNewline(char32_t scalar)
{
    return QChar::isSpace(scalar);
}

// Control and format characters (Cc, Cf).
bool isControlCharacter(char32_t scalar)
{
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isUnreserved(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelimiter(char16_t c)
{
    return QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

// Walks an RFC 3986 URI: scheme ":" [ "//" authority ] path [ "?" query ] [ "#" fragment ].
// QUrl, even in strict mode, takes raw non-ASCII text, a second "#" and brackets outside
// the host; a URI has none of them.
class URIGrammar {
public:
    explicit URIGrammar(QStringView text)
        : m_text(text)
    {
    }

    bool matches()
    {
        if (!scheme() || !take(u':'))
            return false;
        if (m_text.sliced(m_position).startsWith(u"//")) {
            m_position += 2;
            if (!authority())
                return false;
        }
        skip([this](char16_t c) { return isPathCharacter(c) || c == u'/'; });
        if (take(u'?'))
            skip([this](char16_t c) { return isPathCharacter(c) || c == u'/' || c == u'?'; });
        if (take(u'#'))
            skip([this](char16_t c) { return isPathCharacter(c) || c == u'/' || c == u'?'; });
        return m_position == m_text.size();
    }

private:
    bool atEnd() const { return m_position >= m_text.size(); }
    char16_t current() const { return m_text[m_position].unicode(); }

    bool take(char16_t expected)
    {
        if (atEnd() || current() != expected)
            return false;
        ++m_position;
        return true;
    }

    // Advances over characters `accept` takes and over "%" with two hexadecimal digits.
    template <typename Accept> void skip(Accept accept)
    {
        while (!atEnd()) {
            // A "%" without two digits after it falls through to `accept`, and no caller's
            // `accept` takes "%", so the walk stops there. For "%4" at the end, m_position + 2
            // equals the size and the digits are not read.
            if (current() == u'%' && m_position + 2 < m_text.size()
                && isAsciiHexDigit(m_text[m_position + 1].unicode())
                && isAsciiHexDigit(m_text[m_position + 2].unicode())) {
                m_position += 3;
            } else if (accept(current())) {
                ++m_position;
            } else {
                return;
            }
        }
    }

    bool isPathCharacter(char16_t c) const
    {
        return isUnreserved(c) || isSubDelimiter(c) || c == u':' || c == u'@';
    }

    bool scheme()
    {
        if (atEnd() || !isAsciiLetter(current()))
            return false;
        skip([](char16_t c) {
            return isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
        });
        return true;
    }

    // [ userinfo "@" ] host [ ":" port ]
    bool authority()
    {
        // Whether a user part exists is known only once an "@" is met, so it is tried first and
        // undone if none follows. For "host:80/x" the first skip runs over "host:80", finds "/",
        // and goes back to the start; the host is then read up to ":" and the port after it.
        const qsizetype start = m_position;
        skip([](char16_t c) { return isUnreserved(c) || isSubDelimiter(c) || c == u':'; });
        if (!take(u'@'))
            m_position = start;
        if (take(u'[')) {
            // An IP literal: QUrl checks the address itself.
            skip([](char16_t c) { return isAsciiHexDigit(c) || c == u':' || c == u'.' || c == u'v'; });
            if (!take(u']'))
                return false;
        } else {
            skip([](char16_t c) { return isUnreserved(c) || isSubDelimiter(c); });
        }
        if (take(u':'))
            skip([](char16_t c) { return isAsciiDigit(c); });
        // The authority must end here. With "host:8a" the port stops before "a", which starts no
        // path, query or fragment.
        return atEnd() || current() == u'/' || current() == u'?' || current() == u'#';
    }

    // A view that owns no text, so the string passed in must outlive the walker.
    QStringView m_text;
    qsizetype m_position = 0;
};

} // namespace

bool BillingPaymentCredential::isValidCodeURL(const std::optional<QString>& codeURL)
{
    if (!codeURL || codeURL->isEmpty())
        return false;
    const QString& value = *codeURL;
    if (value.toUtf8().size() > maximumUTF8Bytes)
        return false;
    // Whole code points, so that a character stored as a surrogate pair is classified as one
    // character, not as two halves.
    const QList<uint> scalars = value.toUcs4();
    for (const uint scalar : scalars) {
        if (isWhiteSpaceOrNewline(scalar))
            return false;
    }
    for (const uint scalar : scalars) {
        if (isControlCharacter(scalar))
            return false;
    }
    if (!value.toLower().startsWith(QLatin1String("weixin://")))
        return false;
    if (!hasValidPercentEncoding(value))
        return false;

    if (!URIGrammar(value).matches())
        return false;
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (url.scheme().compare(QLatin1String("weixin"), Qt::CaseInsensitive) != 0)
        return false;
    // An "@" in the authority introduces a user part, even an empty one.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) || !url.userName().isEmpty()
        || !url.password().isEmpty())
        return false;
    if (url.host().isEmpty())
        return false;
    if (!value.contains(QLatin1Char('?')))
        return true;
    if (!url.hasQuery())
        return false;
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // One item with a name and a value is enough: "?a=&b=1" passes through b, while "?a=", "?=1"
    // and a bare "?" are refused.
    for (const auto& [name, itemValue] : items) {
        if (name.isEmpty())
            continue;
        if (!itemValue.isEmpty())
            return true;
    }
    return false;
}

bool BillingPaymentCredential::hasValidPercentEncoding(const QString& value)
{
    const QList<uint> scalars = value.toUcs4();
    for (qsizetype index = 0; index < scalars.size();) {
        if (scalars[index] != U'%') {
            ++index;
            continue;
        }
        // Both digits must lie inside the text. In "ab%4" the "%" is at index 2 and 2 + 2 reaches
        // the size 4, so the escape is cut short.
        if (index + 2 >= scalars.size())
            return false;
        if (!isAsciiHexDigit(scalars[index + 1]) || !isAsciiHexDigit(scalars[index + 2]))
            return false;
        index += 3;
    }
    return true;
}

} // namespace vantro
