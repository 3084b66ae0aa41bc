/*
 * Answers whether the desktop's animations are off by reading one boolean GSettings key through
 * the GIO functions that LibgioFunctions loads. Each call reads afresh and keeps nothing between
 * calls. The schema, the key and the key's type are checked in turn before a settings object is
 * made, and a check that fails answers false, meaning no reduction.
 */
#include "Platform/Appearance/GSettingsReduceMotionSource.h"

#include "Platform/Appearance/LibgioFunctions.h"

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
    // Without GIO there are no settings to read: no preference.
    const LibgioFunctions* const gio = LibgioFunctions::get();
    if (gio == nullptr)
        return false;
    // g_settings_new() aborts the process for an unknown schema, so look the schema and the key
    // up first.
    GSettingsSchemaSource* source = gio->g_settings_schema_source_get_default();
    if (source == nullptr)
        return false;
    const QByteArray schemaId = m_schema.toUtf8();
    const QByteArray key = m_key.toUtf8();
    // TRUE searches the parent sources as well as the default one. The schema found is a reference
    // of our own, released at the end, while the default source is only borrowed.
    GSettingsSchema* schema = gio->g_settings_schema_source_lookup(source, schemaId.constData(), TRUE);
    if (schema == nullptr)
        return false;
    bool reduces = false;
    if (gio->g_settings_schema_has_key(schema, key.constData())) {
        GSettingsSchemaKey* schemaKey = gio->g_settings_schema_get_key(schema, key.constData());
        const bool isBoolean = g_variant_type_equal(
            gio->g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_BOOLEAN);
        gio->g_settings_schema_key_unref(schemaKey);
        if (isBoolean) {
            // The null backend and path select the default backend and the path the schema itself
            // fixes.
            GSettings* settings = gio->g_settings_new_full(schema, nullptr, nullptr);
            // The key says whether animations are enabled, so its value is inverted: false in the
            // settings gives true here.
            reduces = !gio->g_settings_get_boolean(settings, key.constData());
            gio->g_object_unref(settings);
        }
    }
    gio->g_settings_schema_unref(schema);
    return reduces;
}

} // namespace vantro
