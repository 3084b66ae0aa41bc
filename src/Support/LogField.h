#pragma once

#include "Support/LogLiteral.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vantro {

namespace LogFieldDetail {

QByteArray utf8(const QString& text);
QByteArray utf8(QStringView text);
QByteArray utf8(QLatin1StringView text);
QByteArray utf8(std::string_view text);
inline QByteArray utf8(const char* text)
{
    return utf8(std::string_view(text));
}
inline QByteArray utf8(LogLiteral text)
{
    return utf8(text.view());
}

template <typename T>
concept CharacterType = std::same_as < std::remove_cv_t<T>,
char >
    || std::same_as<std::remove_cv_t<T>,
        signed char> || std::same_as<std::remove_cv_t<T>, unsigned char> || std::same_as<std::remove_cv_t<T>, wchar_t> || std::same_as<std::remove_cv_t<T>, char8_t> || std::same_as<std::remove_cv_t<T>, char16_t> || std::same_as<std::remove_cv_t<T>, char32_t>;

template <typename E>
concept HasLogText = requires(E value)
{
    utf8(logText(value));
};

template <typename E>
concept HasRawValue = requires(E value)
{
    utf8(rawValue(value));
};

} // namespace LogFieldDetail

// A closed set of values that may appear in a log line: an enumeration that names its log
// text (`logText(value)`, found by argument-dependent lookup) or its wire value
// (`rawValue(value)`).
template <typename E>
concept LogEnumeration
    = std::is_enum_v<E> &&(LogFieldDetail::HasLogText<E> || LogFieldDetail::HasRawValue<E>);

// A number that may appear in a log line. Characters are not numbers here.
template <typename I>
concept LogNumber = std::integral<I> && !LogFieldDetail::CharacterType<I>;

// The value half of a "key=value" pair in a log line. It can only be built from things
// that cannot carry user content: enumeration values, numbers, flags and literals of the
// source code. There is deliberately no constructor from QString or any other run-time
// text, so a transcript, a path or a secret cannot reach the log through it.
class LogField {
public:
    LogField(LogLiteral literal) // NOLINT(google-explicit-constructor)
        : m_text(LogFieldDetail::utf8(literal))
    {
    }

    template <LogEnumeration E> LogField(E value) // NOLINT(google-explicit-constructor)
    {
        if constexpr (LogFieldDetail::HasLogText<E>)
            m_text = LogFieldDetail::utf8(logText(value));
        else
            m_text = LogFieldDetail::utf8(rawValue(value));
    }

    template <LogNumber I> LogField(I value) // NOLINT(google-explicit-constructor)
    {
        if constexpr (std::same_as<I, bool>)
            m_text = value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        else
            m_text = QByteArray::number(value);
    }

    // An absent number is written as "none".
    template <LogNumber I>
    LogField(std::optional<I> value) // NOLINT(google-explicit-constructor)
        : LogField(value ? LogField(*value) : LogField(LogLiteral("none")))
    {
    }

    const QByteArray& text() const { return m_text; }

private:
    QByteArray m_text;
};

} // namespace vantro
