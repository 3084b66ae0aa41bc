#include "UI/VantroFontRegistry.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QMap>
#include <QTemporaryDir>
#include <optional>

namespace vantro {
namespace {

    using Kind = VantroFontRegistry::RegistrationError::Code;

    const QStringList allStyles = { QStringLiteral("Regular"), QStringLiteral("Medium"), QStringLiteral("Bold") };

    // A font database whose faces and answers the test decides. A registered file adds the face
    // its name promises ("<Family without spaces>-<Style>.otf").
    class FakeFontDatabase final : public VantroFontRegistry::FontDatabase {
    public:
        QMap<QString, QStringList> availableStyles; // family → styles
        bool acceptFiles = true;
        bool facesAppearOnRegistration = true;
        QStringList registeredNames;

        bool hasFace(const QString& family, const QString& style) const override
        {
            return availableStyles.value(family).contains(style);
        }
        bool addApplicationFont(const QString& path) override
        {
            const QString name = path.section(u'/', -1);
            registeredNames << name;
            if (facesAppearOnRegistration) {
                const QString family = name.startsWith(u"VantroInterfaceSansSC") ? VantroTheme::interfaceFontFamily()
                                                                                  : VantroTheme::fontFamily();
                availableStyles[family] << name.section(u'-', 1).section(u'.', 0, 0);
            }
            return acceptFiles;
        }
    };

    QStringList interfaceFiles() { return VantroFontRegistry::interfaceFontFileNames(); }
    QStringList fallbackFiles() { return VantroFontRegistry::fontFileNames(); }

    void putFontFiles(const QTemporaryDir& bundle, const QStringList& names)
    {
        for (const QString& name : names) {
            QFile file(bundle.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not really a font");
        }
    }

    // The error a registration threw; none when it returned true.
    std::optional<Kind> registrationErrorKind(const QTemporaryDir& bundle, FakeFontDatabase& database)
    {
        try {
            EXPECT_TRUE(VantroFontRegistry::registerBundledFont(bundle.path(), database));
        } catch (const VantroFontRegistry::RegistrationError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    class VantroFontRegistryTest : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(bundle.isValid()); }

        void putFontFiles(const QStringList& names) { vantro::putFontFiles(bundle, names); }
        std::optional<Kind> registrationErrorKind() { return vantro::registrationErrorKind(bundle, database); }

        QTemporaryDir bundle;
        FakeFontDatabase database;
    };

    TEST_F(VantroFontRegistryTest, FacesAlreadyAvailableNeedNoBundle)
    {
        database.availableStyles[VantroTheme::interfaceFontFamily()] = allStyles;
        database.availableStyles[VantroTheme::fontFamily()] = allStyles;
        EXPECT_TRUE(VantroFontRegistry::registerBundledFont(bundle.path(), database));
        EXPECT_TRUE(database.registeredNames.isEmpty());
    }

    TEST_F(VantroFontRegistryTest, TheInterfaceFacesAreAlwaysRegisteredTheFallbackOnlyWithoutTheSystemsFaces)
    {
        struct Case {
            const char* name;
            QStringList systemStyles; // of Noto Sans CJK SC
            QStringList registered;
        };
        const Case cases[] = {
            { "system has Noto Sans CJK SC", allStyles, interfaceFiles() },
            { "system lacks it", {}, interfaceFiles() + fallbackFiles() },
            { "system lacks its Medium face", { QStringLiteral("Regular"), QStringLiteral("Bold") },
                interfaceFiles() + fallbackFiles() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FakeFontDatabase fresh;
            fresh.availableStyles[VantroTheme::fontFamily()] = c.systemStyles;
            putFontFiles(interfaceFiles() + fallbackFiles());
            EXPECT_TRUE(VantroFontRegistry::registerBundledFont(bundle.path(), fresh));
            EXPECT_EQ(fresh.registeredNames, c.registered);
            for (const QString& family : { VantroTheme::interfaceFontFamily(), VantroTheme::fontFamily() })
                for (const QString& style : allStyles)
                    EXPECT_TRUE(fresh.hasFace(family, style)) << family.toStdString() << " " << style.toStdString();
            // A second call finds every face and does nothing more.
            EXPECT_TRUE(VantroFontRegistry::registerBundledFont(bundle.path(), fresh));
            EXPECT_EQ(fresh.registeredNames, c.registered);
        }
    }

    // A set with a file missing registers none of its files; the other set is still registered,
    // and the first failure is reported.
    TEST_F(VantroFontRegistryTest, MissingFontFileIsResourceMissing)
    {
        struct Case {
            const char* name;
            QStringList systemStyles;
            QStringList bundled;
            QStringList registered;
        };
        const QString interfaceMedium = interfaceFiles()[1];
        const QString fallbackMedium = fallbackFiles()[1];
        QStringList withoutInterfaceMedium = interfaceFiles() + fallbackFiles();
        withoutInterfaceMedium.removeOne(interfaceMedium);
        QStringList withoutFallbackMedium = interfaceFiles() + fallbackFiles();
        withoutFallbackMedium.removeOne(fallbackMedium);
        const Case cases[] = {
            { "interface face missing, system has Noto Sans CJK SC", allStyles, withoutInterfaceMedium, {} },
            { "interface face missing, system lacks Noto Sans CJK SC", {}, withoutInterfaceMedium, fallbackFiles() },
            { "fallback face missing where the system lacks it", { QStringLiteral("Regular"), QStringLiteral("Bold") },
                withoutFallbackMedium, interfaceFiles() },
            { "empty bundle", {}, {}, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QTemporaryDir own;
            ASSERT_TRUE(own.isValid());
            FakeFontDatabase fresh;
            fresh.availableStyles[VantroTheme::fontFamily()] = c.systemStyles;
            vantro::putFontFiles(own, c.bundled);
            EXPECT_EQ(vantro::registrationErrorKind(own, fresh), Kind::resourceMissing);
            EXPECT_EQ(fresh.registeredNames, c.registered);
        }
    }

    TEST_F(VantroFontRegistryTest, AFallbackFaceMissingWhereTheSystemHasItIsNoFault)
    {
        database.availableStyles[VantroTheme::fontFamily()] = allStyles;
        putFontFiles(interfaceFiles());
        EXPECT_EQ(registrationErrorKind(), std::nullopt);
        EXPECT_EQ(database.registeredNames, interfaceFiles());
    }

    TEST_F(VantroFontRegistryTest, RefusedFilesFailOnlyWhileTheFacesStayMissing)
    {
        putFontFiles(interfaceFiles() + fallbackFiles());
        database.acceptFiles = false;
        database.facesAppearOnRegistration = true;
        EXPECT_EQ(registrationErrorKind(), std::nullopt);

        for (const QString& family : { VantroTheme::interfaceFontFamily(), VantroTheme::fontFamily() }) {
            SCOPED_TRACE(family.toStdString());
            database = FakeFontDatabase();
            database.acceptFiles = false;
            database.facesAppearOnRegistration = false;
            // The other set is available; only this one is refused.
            database.availableStyles[family == VantroTheme::fontFamily() ? VantroTheme::interfaceFontFamily()
                                                                        : VantroTheme::fontFamily()]
                = allStyles;
            try {
                VantroFontRegistry::registerBundledFont(bundle.path(), database);
                ADD_FAILURE() << "registration did not throw";
            } catch (const VantroFontRegistry::RegistrationError& error) {
                EXPECT_EQ(error.code(), Kind::registrationFailed);
                // The refused file is not named: no resource name reaches the message.
                EXPECT_FALSE(QByteArray(error.what()).contains("NotoSansCJKsc"));
                EXPECT_FALSE(QByteArray(error.what()).contains("VantroInterfaceSansSC"));
            }
            EXPECT_EQ(database.registeredNames.size(), 3);
        }
    }

    TEST(VantroFontRegistryResources, ResourcesCarryTheInterfaceAndTheFallbackFaces)
    {
        struct Set {
            QStringList names;
            QString family;
        };
        const Set sets[] = {
            { VantroFontRegistry::interfaceFontFileNames(), VantroTheme::interfaceFontFamily() },
            { VantroFontRegistry::fontFileNames(), VantroTheme::fontFamily() },
        };
        for (const Set& set : sets) {
            for (qsizetype index = 0; index < set.names.size(); ++index) {
                const QString path = VantroFontRegistry::defaultBundle() + u'/' + set.names[index];
                ASSERT_TRUE(QFile::exists(path)) << path.toStdString() << " is not among the resources";
                const int id = QFontDatabase::addApplicationFont(path);
                ASSERT_NE(id, -1) << path.toStdString();
                EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(set.family))
                    << QFontDatabase::applicationFontFamilies(id).join(u',').toStdString();
                EXPECT_TRUE(QFontDatabase::styles(set.family).contains(allStyles[index])) << path.toStdString();
            }
        }
        EXPECT_TRUE(VantroFontRegistry::registerBundledFont());
        // The product's own database hands each face over from the resources without copying it;
        // a wrong address or length would make the font database refuse it.
        for (const Set& set : sets) {
            for (const QString& name : set.names) {
                const QString path = VantroFontRegistry::defaultBundle() + u'/' + name;
                EXPECT_TRUE(VantroFontRegistry::systemFontDatabase().addApplicationFont(path)) << path.toStdString();
            }
        }
        for (const Set& set : sets)
            for (const QString& style : allStyles)
                EXPECT_TRUE(VantroFontRegistry::systemFontDatabase().hasFace(set.family, style))
                    << set.family.toStdString() << " " << style.toStdString();
    }

} // namespace
} // namespace vantro
