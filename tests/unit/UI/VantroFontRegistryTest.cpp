#include "UI/VantroFontRegistry.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

namespace vantro {
namespace {

    using Kind = VantroFontRegistry::RegistrationError::Code;

    // A font database whose faces and answers the test decides.
    class FakeFontDatabase final : public VantroFontRegistry::FontDatabase {
    public:
        QStringList availableStyles;
        bool acceptFiles = true;
        bool facesAppearOnRegistration = true;
        QStringList registeredPaths;

        bool hasFace(const QString& style) const override { return availableStyles.contains(style); }
        bool addApplicationFont(const QString& path) override
        {
            registeredPaths << path;
            if (facesAppearOnRegistration)
                availableStyles = { QStringLiteral("Regular"), QStringLiteral("Medium"), QStringLiteral("Bold") };
            return acceptFiles;
        }
    };

    class VantroFontRegistryTest : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(bundle.isValid()); }

        void putFontFiles(const QStringList& names)
        {
            for (const QString& name : names) {
                QFile file(bundle.filePath(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("not really a font");
            }
        }

        Kind registrationErrorKind()
        {
            try {
                VantroFontRegistry::registerBundledFont(bundle.path(), database);
            } catch (const VantroFontRegistry::RegistrationError& error) {
                return error.code();
            }
            ADD_FAILURE() << "registration did not throw";
            return Kind::registrationFailed;
        }

        QTemporaryDir bundle;
        FakeFontDatabase database;
    };

    TEST_F(VantroFontRegistryTest, FacesAlreadyAvailableNeedNoBundle)
    {
        database.availableStyles = { QStringLiteral("Regular"), QStringLiteral("Medium"), QStringLiteral("Bold") };
        EXPECT_TRUE(VantroFontRegistry::registerBundledFont(bundle.path(), database));
        EXPECT_TRUE(database.registeredPaths.isEmpty());
    }

    TEST_F(VantroFontRegistryTest, MissingFontFileIsResourceMissing)
    {
        // Regular and Bold installed but Medium not, and the bundle lacks the Medium file.
        database.availableStyles = { QStringLiteral("Regular"), QStringLiteral("Bold") };
        putFontFiles({ QStringLiteral("NotoSansCJKsc-Regular.otf"), QStringLiteral("NotoSansCJKsc-Bold.otf") });
        EXPECT_EQ(registrationErrorKind(), Kind::resourceMissing);
        EXPECT_TRUE(database.registeredPaths.isEmpty()) << "nothing is registered from an incomplete bundle";
    }

    TEST_F(VantroFontRegistryTest, EmptyBundleWithoutFacesIsResourceMissing)
    {
        EXPECT_EQ(registrationErrorKind(), Kind::resourceMissing);
    }

    TEST_F(VantroFontRegistryTest, RegistersEveryBundledFace)
    {
        putFontFiles(VantroFontRegistry::fontFileNames());
        EXPECT_TRUE(VantroFontRegistry::registerBundledFont(bundle.path(), database));
        QStringList expected;
        for (const QString& name : VantroFontRegistry::fontFileNames())
            expected << bundle.filePath(name);
        EXPECT_EQ(database.registeredPaths, expected);
        // A second call finds the faces and does nothing more.
        EXPECT_TRUE(VantroFontRegistry::registerBundledFont(bundle.path(), database));
        EXPECT_EQ(database.registeredPaths.size(), 3);
    }

    TEST_F(VantroFontRegistryTest, RefusedFilesFailOnlyWhileTheFacesStayMissing)
    {
        putFontFiles(VantroFontRegistry::fontFileNames());
        database.acceptFiles = false;
        database.facesAppearOnRegistration = true;
        EXPECT_TRUE(VantroFontRegistry::registerBundledFont(bundle.path(), database));

        database.availableStyles.clear();
        database.facesAppearOnRegistration = false;
        try {
            VantroFontRegistry::registerBundledFont(bundle.path(), database);
            FAIL() << "registration did not throw";
        } catch (const VantroFontRegistry::RegistrationError& error) {
            EXPECT_EQ(error.code(), Kind::registrationFailed);
            // The refused file is not named: no resource name reaches the message.
            EXPECT_FALSE(QByteArray(error.what()).contains("NotoSansCJKsc"));
        }
    }

    TEST(VantroFontRegistryResources, ResourcesCarryTheThreeFacesOfTheInterfaceFamily)
    {
        for (const QString& name : VantroFontRegistry::fontFileNames()) {
            const QString path = VantroFontRegistry::defaultBundle() + u'/' + name;
            ASSERT_TRUE(QFile::exists(path)) << path.toStdString() << " is not among the resources";
            const int id = QFontDatabase::addApplicationFont(path);
            ASSERT_NE(id, -1) << path.toStdString();
            EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(VantroTheme::fontFamily()))
                << QFontDatabase::applicationFontFamilies(id).join(u',').toStdString();
        }
        EXPECT_TRUE(VantroFontRegistry::registerBundledFont());
        // The product's own database hands each face over from the resources without copying it;
        // a wrong address or length would make the font database refuse it.
        for (const QString& name : VantroFontRegistry::fontFileNames()) {
            const QString path = VantroFontRegistry::defaultBundle() + u'/' + name;
            EXPECT_TRUE(VantroFontRegistry::systemFontDatabase().addApplicationFont(path)) << path.toStdString();
        }
        for (const QString& style : { QStringLiteral("Regular"), QStringLiteral("Medium"), QStringLiteral("Bold") })
            EXPECT_TRUE(QFontDatabase::styles(VantroTheme::fontFamily()).contains(style)) << style.toStdString();
    }

} // namespace
} // namespace vantro
