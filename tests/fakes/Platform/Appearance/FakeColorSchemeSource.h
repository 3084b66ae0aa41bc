#pragma once

#include "Platform/Appearance/ColorSchemeSource.h"

namespace vantro {

// A preference set by hand, for tests and for a runtime without a desktop portal.
class FakeColorSchemeSource final : public ColorSchemeSource {
    Q_OBJECT

public:
    explicit FakeColorSchemeSource(ColorSchemePreference preference = ColorSchemePreference::noPreference,
        QObject* parent = nullptr)
        : ColorSchemeSource(parent)
        , m_preference(preference)
    {
    }

    ColorSchemePreference preference() const override { return m_preference; }

    void setPreference(ColorSchemePreference preference)
    {
        if (preference == m_preference)
            return;
        m_preference = preference;
        Q_EMIT preferenceChanged();
    }

private:
    ColorSchemePreference m_preference;
};

} // namespace vantro
