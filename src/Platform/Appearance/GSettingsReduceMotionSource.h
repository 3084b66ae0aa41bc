#pragma once

#include "Platform/Appearance/ReduceMotionSource.h"

#include <QString>

namespace vantro {

// Reads the desktop's "enable-animations" key (schema org.gnome.desktop.interface) through
// GSettings, whichever backend the desktop uses (dconf on GNOME-like desktops). Motion is reduced
// exactly when the key exists and is false; a missing schema or key means no preference.
class GSettingsReduceMotionSource final : public ReduceMotionSource {
public:
    GSettingsReduceMotionSource();
    // Another schema and key, for tests that install their own schema.
    GSettingsReduceMotionSource(QString schema, QString key);

    bool reducesMotion() const override;

private:
    QString m_schema;
    QString m_key;
};

} // namespace vantro
