#include "UI/VantroFontRegistry.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMap>
#include <QTemporaryDir>
#include <optional>

namespace vantro {
namespace {

    using Kind = VantroFontRegistry::RegistrationError::Code;

    const QStringList allStyles = { QStringLiteral("Regular"), QStringLiteral("Medium"), QStringLiteral("Bold") };

    // A font database whose faces and answers the test decides. A registered file adds the
    // interface face its name promises ("VantroInterfaceSansSC-<Style>.otf").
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
            if (facesAppearOnRegistration)
                availableStyles[VantroTheme::interfaceFontFamily()] << name.section(u'-', 1).section(u'.', 0, 0);
            return acceptFiles;
        }
    };

    QStringList interfaceFiles() { return VantroFontRegistry::interfaceFontFileNames(); }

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
            // The refused or missing file is not named: no resource name reaches the message.
            EXPECT_FALSE(QByteArray(error.what()).contains("VantroInterfaceSansSC"));
            return error.code();
        }
        return std::nullopt;
    }

    // Every path of a registration: which files reach the database, what it throws, and
    // whether the interface faces are available afterwards. The system's Noto Sans CJK SC, or
    // its absence, changes nothing: the bundle carries no faces of that family any more.
    TEST(VantroFontRegistryTest, RegistersTheInterfaceFacesUnlessTheyAreAvailable)
    {
        const QString medium = interfaceFiles()[1];
        QStringList withoutMedium = interfaceFiles();
        withoutMedium.removeOne(medium);
        struct Case {
            const char* name;
            QStringList available; // interface styles available before
            QStringList systemStyles; // of Noto Sans CJK SC
            QStringList bundled;
            bool accept;
            bool facesAppear;
            QStringList registered;
            std::optional<Kind> error;
            bool availableAfter;
        };
        const Case cases[] = {
            { "registered before: no bundle needed", allStyles, {}, {}, true, true, {}, std::nullopt, true },
            { "the system has Noto Sans CJK SC", {}, allStyles, interfaceFiles(), true, true, interfaceFiles(),
                std::nullopt, true },
            { "the system lacks Noto Sans CJK SC", {}, {}, interfaceFiles(), true, true, interfaceFiles(),
                std::nullopt, true },
            { "one face registered before", { QStringLiteral("Bold") }, allStyles, interfaceFiles(), true, true,
                interfaceFiles(), std::nullopt, true },
            { "a file missing: none registered", {}, allStyles, withoutMedium, true, true, {}, Kind::resourceMissing,
                false },
            { "empty bundle", {}, {}, {}, true, true, {}, Kind::resourceMissing, false },
            { "refused, yet the faces appear", {}, {}, interfaceFiles(), false, true, interfaceFiles(),
                std::nullopt, true },
            { "refused and the faces stay missing", {}, allStyles, interfaceFiles(), false, false, interfaceFiles(),
                Kind::registrationFailed, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QTemporaryDir bundle;
            ASSERT_TRUE(bundle.isValid());
            putFontFiles(bundle, c.bundled);
            FakeFontDatabase database;
            database.availableStyles[VantroTheme::interfaceFontFamily()] = c.available;
            database.availableStyles[VantroTheme::fontFamily()] = c.systemStyles;
            database.acceptFiles = c.accept;
            database.facesAppearOnRegistration = c.facesAppear;
            EXPECT_EQ(registrationErrorKind(bundle, database), c.error);
            EXPECT_EQ(database.registeredNames, c.registered);
            for (const QString& style : allStyles)
                EXPECT_EQ(database.hasFace(VantroTheme::interfaceFontFamily(), style), c.availableAfter)
                    << style.toStdString();
            EXPECT_EQ(database.availableStyles.value(VantroTheme::fontFamily()), c.systemStyles)
                << "nothing is registered under the system's family";
            if (c.error)
                continue;
            // A second call finds every face and does nothing more.
            EXPECT_EQ(registrationErrorKind(bundle, database), std::nullopt);
            EXPECT_EQ(database.registeredNames, c.registered);
        }
    }

    TEST(VantroFontRegistryResources, ResourcesCarryOnlyTheInterfaceFaces)
    {
        QStringList carried = QDir(VantroFontRegistry::defaultBundle()).entryList(QDir::Files);
        carried.sort();
        QStringList expected = interfaceFiles();
        expected.sort();
        EXPECT_EQ(carried, expected);

        const QStringList names = interfaceFiles();
        for (qsizetype index = 0; index < names.size(); ++index) {
            const QString path = VantroFontRegistry::defaultBundle() + u'/' + names[index];
            ASSERT_TRUE(QFile::exists(path)) << path.toStdString() << " is not among the resources";
            const int id = QFontDatabase::addApplicationFont(path);
            ASSERT_NE(id, -1) << path.toStdString();
            EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(VantroTheme::interfaceFontFamily()))
                << QFontDatabase::applicationFontFamilies(id).join(u',').toStdString();
            EXPECT_TRUE(QFontDatabase::styles(VantroTheme::interfaceFontFamily()).contains(allStyles[index]))
                << path.toStdString();
        }
        EXPECT_TRUE(VantroFontRegistry::registerBundledFont());
        // The product's own database hands each face over from the resources without copying it;
        // a wrong address or length would make the font database refuse it.
        for (const QString& name : names) {
            const QString path = VantroFontRegistry::defaultBundle() + u'/' + name;
            EXPECT_TRUE(VantroFontRegistry::systemFontDatabase().addApplicationFont(path)) << path.toStdString();
        }
        for (const QString& style : allStyles)
            EXPECT_TRUE(VantroFontRegistry::systemFontDatabase().hasFace(VantroTheme::interfaceFontFamily(), style))
                << style.toStdString();
    }

} // namespace
} // namespace vantro
