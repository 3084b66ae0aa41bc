#pragma once

#include "UI/ColorScheme.h"

#include <QColor>
#include <optional>

namespace vantro {

// One palette colour: adaptive colours hold a light and a dark value and choose between them
// each time they are resolved; fixed colours hold one value for both appearances.
class ThemeColor {
public:
    static ThemeColor adaptive(const QColor& light, const QColor& dark) { return { light, dark, true }; }
    static ThemeColor fixed(const QColor& value) { return { value, value, false }; }

    // The dark value only for a dark appearance; a light appearance, or none known, gives the light one.
    QColor resolve(std::optional<ColorScheme> scheme) const
    {
        return scheme == ColorScheme::dark ? m_dark : m_light;
    }

    bool isAdaptive() const { return m_adaptive; }
    QColor light() const { return m_light; }
    QColor dark() const { return m_dark; }

    bool operator==(const ThemeColor&) const = default;

private:
    ThemeColor(const QColor& light, const QColor& dark, bool adaptive)
        : m_light(light)
        , m_dark(dark)
        , m_adaptive(adaptive)
    {
    }

    QColor m_light;
    QColor m_dark;
    bool m_adaptive;
};

} // namespace vantro
