/*
 * Keeps header fields as a flat list of pairs, so repeated names and arrival order survive.
 * Lookups and removal scan the whole list through one case-insensitive name comparison, and
 * joinedValue() builds on values().
 */
#include "API/HttpFields.h"

#include <QHashFunctions>

#include <ostream>

namespace vantro {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HttpFields::HttpFields(std::initializer_list<Field> fields)
    : m_fields(fields)
{
}

void HttpFields::append(QByteArray name, QByteArray value)
{
    m_fields.append({ std::move(name), std::move(value) });
}

void HttpFields::setValue(QByteArray name, QByteArray value)
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (!sameName(m_fields[i].first, name))
            continue;
        // The name is moved from here, so the loop below compares against the stored copy.
        m_fields[i] = { std::move(name), std::move(value) };
        // Walks back from the end so that a removal shifts no index still to be visited. Setting
        // "x" to 9 in X: 1, Y: 2, x: 3 leaves x: 9, Y: 2.
        for (qsizetype j = m_fields.size() - 1; j > i; --j) {
            if (sameName(m_fields[j].first, m_fields[i].first))
                m_fields.removeAt(j);
        }
        return;
    }
    append(std::move(name), std::move(value));
}

void HttpFields::remove(QByteArrayView name)
{
    m_fields.removeIf([&](const Field& field) { return sameName(field.first, name); });
}

bool HttpFields::contains(QByteArrayView name) const
{
    return std::any_of(
        m_fields.begin(), m_fields.end(), [&](const Field& field) { return sameName(field.first, name); });
}

QList<QByteArray> HttpFields::values(QByteArrayView name) const
{
    QList<QByteArray> result;
    for (const Field& field : m_fields) {
        if (sameName(field.first, name))
            result.append(field.second);
    }
    return result;
}

std::optional<QByteArray> HttpFields::joinedValue(QByteArrayView name) const
{
    const QList<QByteArray> all = values(name);
    // Tells an absent field from one present with an empty value, which gives an empty text.
    if (all.isEmpty())
        return std::nullopt;
    return all.join(", ");
}

std::size_t qHash(const HttpFields& fields, std::size_t seed)
{
    // Equality compares names exactly, so "ETag" and "etag" differ yet hash alike; equal lists
    // still hash the same. Passing the seed along makes order count.
    for (const auto& [name, value] : fields.fields())
        seed = qHashMulti(seed, name.toLower(), value);
    return seed;
}

void PrintTo(const HttpFields& fields, std::ostream* out)
{
    *out << "HttpFields(";
    bool first = true;
    for (const auto& field : fields.fields()) {
        *out << (first ? "" : ", ") << field.first.toStdString();
        first = false;
    }
    *out << ")";
}

} // namespace vantro
