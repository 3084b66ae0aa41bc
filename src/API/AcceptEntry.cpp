/*
 * Builds the accept list a request starts with and turns such a list into header text, keeping its
 * order; an empty list gives an empty value.
 */
#include "API/AcceptEntry.h"

#include <QByteArrayList>
#include <QHashFunctions>

namespace vantro {

std::vector<AcceptEntry> AcceptEntry::defaultList()
{
    std::vector<AcceptEntry> entries;
    for (const AcceptableContentType& type : AcceptableContentType::allCases())
        entries.push_back(AcceptEntry { type, 1.0 });
    return entries;
}

QByteArray AcceptEntry::headerValue(const std::vector<AcceptEntry>& entries)
{
    QByteArrayList parts;
    for (const AcceptEntry& entry : entries) {
        QByteArray part = entry.contentType.rawValue().toUtf8();
        // Compared before clamping, so 1.5 still gets a suffix, ";q=1"; 0.12345 becomes
        // ";q=0.123".
        if (entry.quality != 1.0)
            part += ";q=" + QByteArray::number(std::clamp(entry.quality, 0.0, 1.0), 'g', 3);
        parts.append(part);
    }
    return parts.join(", ");
}

std::size_t qHash(const AcceptEntry& entry, std::size_t seed)
{
    return qHashMulti(seed, entry.contentType, entry.quality);
}

} // namespace vantro
