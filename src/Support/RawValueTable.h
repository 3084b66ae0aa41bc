#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

namespace vantro {

// The raw (wire or stored) values of a closed enumeration whose cases are numbered 0 to N-1 in
// declaration order: entry i is the raw value of case i. One table serves both directions, so
// an encoder and a decoder can never disagree on a spelling.
template <typename Enum, std::size_t N> struct RawValueTable {
    std::array<QStringView, N> rawValues;

    QString rawValue(Enum value) const
    {
        const auto index = static_cast<std::size_t>(value);
        return index < N ? rawValues[index].toString() : QString();
    }

    // Exact, case-sensitive match; anything else is not a value of the enumeration.
    std::optional<Enum> fromRawValue(QStringView raw) const
    {
        for (std::size_t index = 0; index < N; ++index) {
            if (rawValues[index] == raw)
                return static_cast<Enum>(index);
        }
        return std::nullopt;
    }
};

} // namespace vantro
