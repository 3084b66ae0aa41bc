#include "Platform/Appearance/GSettingsReduceMotionSource.h"

#include "support/MappedLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace vantro {
namespace {

using test::isMapped;

// A schema of our own, compiled into a private directory and read through the in-memory
// backend, so the answers come from the schema's defaults and not from this machine's desktop.
// GIO is loaded by the first answer: nothing else in this suite uses it, so it is not mapped
// before.
TEST(GSettingsReduceMotionSource, ReducesMotionOnlyWhenTheBooleanKeyExistsAndIsFalse)
{
    ASSERT_FALSE(isMapped(VANTRO_LIBGIO_FILE)) << "mapped before first use: the case shows nothing";
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QFile schema(directory.filePath(QStringLiteral("org.vantro.test.motion.gschema.xml")));
    ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
    schema.write(R"(<schemalist>
  <schema id="org.vantro.test.still" path="/org/vantro/test/still/">
    <key name="enable-animations" type="b"><default>false</default></key>
  </schema>
  <schema id="org.vantro.test.moving" path="/org/vantro/test/moving/">
    <key name="enable-animations" type="b"><default>true</default></key>
  </schema>
  <schema id="org.vantro.test.wrongtype" path="/org/vantro/test/wrongtype/">
    <key name="enable-animations" type="s"><default>'no'</default></key>
  </schema>
</schemalist>
)");
    schema.close();
    ASSERT_EQ(QProcess::execute(QStringLiteral("glib-compile-schemas"), { directory.path() }), 0);
    // Must be set before the process's first GSettings lookup: GLib caches the schema source.
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(directory.path()));
    qputenv("GSETTINGS_BACKEND", "memory");

    const QString key = QStringLiteral("enable-animations");
    const GSettingsReduceMotionSource still(QStringLiteral("org.vantro.test.still"), key);
    EXPECT_FALSE(isMapped(VANTRO_LIBGIO_FILE)) << "a source that has answered nothing loads nothing";
    EXPECT_TRUE(still.reducesMotion());
    EXPECT_TRUE(isMapped(VANTRO_LIBGIO_FILE));
    EXPECT_FALSE(GSettingsReduceMotionSource(QStringLiteral("org.vantro.test.moving"), key).reducesMotion());
    EXPECT_FALSE(
        GSettingsReduceMotionSource(QStringLiteral("org.vantro.test.wrongtype"), key).reducesMotion());
    EXPECT_FALSE(
        GSettingsReduceMotionSource(QStringLiteral("org.vantro.test.still"), QStringLiteral("absent"))
            .reducesMotion());
    // An unknown schema means no preference (and must not abort the process).
    EXPECT_FALSE(GSettingsReduceMotionSource(QStringLiteral("org.vantro.test.unknown"), key).reducesMotion());
}

} // namespace
} // namespace vantro
