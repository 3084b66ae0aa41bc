#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <iosfwd>
#include <optional>
#include <utility>

namespace vantro {

// The header fields of one HTTP request or response, in the order they were set or
// received. Names keep their spelling but are matched without regard to case.
class HttpFields {
public:
    using Field = std::pair<QByteArray, QByteArray>;

    HttpFields() = default;
    HttpFields(std::initializer_list<Field> fields);

    const QList<Field>& fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

    // Adds one more field of that name after the others.
    void append(QByteArray name, QByteArray value);
    // Replaces every field of that name with one, in the place of the first.
    void setValue(QByteArray name, QByteArray value);
    void remove(QByteArrayView name);

    bool contains(QByteArrayView name) const;
    // Every value of that name, in order.
    QList<QByteArray> values(QByteArrayView name) const;
    // The values of that name joined with ", " in order; nothing when there is none.
    std::optional<QByteArray> joinedValue(QByteArrayView name) const;

    bool operator==(const HttpFields&) const = default;

private:
    QList<Field> m_fields;
};

std::size_t qHash(const HttpFields& fields, std::size_t seed = 0);

// Field names only: values may hold credentials.
void PrintTo(const HttpFields& fields, std::ostream* out);

} // namespace vantro
