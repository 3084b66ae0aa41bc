// GLib first: its headers use names that Qt's headers would otherwise turn into macros.
#include <gio/gio.h>

#include "Platform/Appearance/GSettingsReduceMotionSource.h"

namespace vantro {

GSettingsReduceMotionSource::GSettingsReduceMotionSource()
    : GSettingsReduceMotionSource(
        QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"))
{
}

GSettingsReduceMotionSource::GSettingsReduceMotionSource(QString schema, QString key)
    : m_schema(std::move(schema))
    , m_key(std::move(key))
{
}

bool GSettingsReduceMotionSource::reducesMotion() const
{
    // g_settings_new() aborts the process for an unknown schema, so look the schema and the key
    // up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return false;
    const QByteArray schemaId = m_schema.toUtf8();
    const QByteArray key = m_key.toUtf8();
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId.constData(), TRUE);
    if (schema == nullptr)
        return false;
    bool reduces = false;
    if (g_settings_schema_has_key(schema, key.constData())) {
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key.constData());
        const bool isBoolean
            = g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(schemaKey);
        if (isBoolean) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            reduces = !g_settings_get_boolean(settings, key.constData());
            g_object_unref(settings);
        }
    }
    g_settings_schema_unref(schema);
    return reduces;
}

} // namespace vantro
