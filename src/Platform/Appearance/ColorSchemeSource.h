#pragma once

#include <QObject>

namespace vantro {

// The desktop's colour-scheme preference (the freedesktop setting
// org.freedesktop.appearance color-scheme).
enum class ColorSchemePreference {
    noPreference, // also: the desktop does not say (no portal, no answer yet)
    preferDark,
    preferLight,
};

class ColorSchemeSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ColorSchemeSource() override = default;

    virtual ColorSchemePreference preference() const = 0;

Q_SIGNALS:
    // Emitted after the preference changed.
    void preferenceChanged();
};

} // namespace vantro
