#pragma once

#include "API/AcceptableContentType.h"

#include <QByteArray>

#include <vector>

namespace vantro {

// One entry of a request's accept list: a content type and its quality (0 to 1).
struct AcceptEntry {
    AcceptableContentType contentType = AcceptableContentType::json();
    double quality = 1.0;

    bool operator==(const AcceptEntry&) const = default;

    // Every acceptable content type once at the default quality: `json` alone.
    static std::vector<AcceptEntry> defaultList();
    // The "Accept" value: each raw value, with ";q=" and the quality unless it is 1, joined
    // with ", ".
    static QByteArray headerValue(const std::vector<AcceptEntry>& entries);
};

std::size_t qHash(const AcceptEntry& entry, std::size_t seed = 0);

} // namespace vantro
