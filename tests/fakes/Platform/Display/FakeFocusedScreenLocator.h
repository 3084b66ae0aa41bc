#pragma once

#include "Platform/Display/FocusedScreenLocating.h"

namespace vantro {

// A screen geometry a test sets directly (absent: no screen).
class FakeFocusedScreenLocator final : public FocusedScreenLocating {
public:
    explicit FakeFocusedScreenLocator(std::optional<QRect> geometry = QRect(0, 0, 1440, 900))
        : m_geometry(geometry)
    {
    }

    std::optional<QRect> availableGeometry() const override { return m_geometry; }
    void setAvailableGeometry(std::optional<QRect> geometry) { m_geometry = geometry; }

private:
    std::optional<QRect> m_geometry;
};

} // namespace vantro
