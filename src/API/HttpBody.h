#pragma once

#include <QByteArray>

namespace vantro {

// The body of one HTTP response as the transport received it. Two answers are told apart by
// the identity of their body objects, never by the bytes: an undocumented answer is passed on
// unread, and whoever reads it decides what its bytes mean.
class HttpBody {
public:
    explicit HttpBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace vantro
