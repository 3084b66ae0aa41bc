// The installation bootstrapper as the application runs it (receipt read from the installed
// prefix, credential in the session's keyring, preferences in their file), before and after
// the real install step (`cmake --install` of this build tree), the updater's exchange of the
// prefix and a second `cmake --install`: sign-in and every preference survive all of them,
// while an install into another prefix starts clean.
#include "Authentication/KeychainCredentialStore.h"
#include "Installation/InstallationReceiptCredentialStore.h"
#include "Installation/ProductInstallReceipt.h"
#include "Installation/ProductInstallReceiptReader.h"
#include "Installation/ProductInstallationBootstrapper.h"
#include "Installation/ProductionProductLocalStateResetter.h"
#include "Installation/UserDefaultsProductInstallReceiptConsumer.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Updates/SoftwareUpdateInstaller.h"
#include "Updates/SoftwareUpdateManifest.h"

#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;

const StoredRefreshCredential signedIn = test::CredentialStoreContract::first();

// Runs `cmake --install` of this build tree into `prefix`; its output on failure.
::testing::AssertionResult installInto(const QString& prefix)
{
    const QString build = qEnvironmentVariable("VANTRO_BUILD_DIR");
    if (build.isEmpty())
        return ::testing::AssertionFailure() << "VANTRO_BUILD_DIR names the build tree";
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(
        QStringLiteral("cmake"), { QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix });
    if (!cmake.waitForFinished(120'000) || cmake.exitStatus() != QProcess::NormalExit
        || cmake.exitCode() != 0)
        return ::testing::AssertionFailure() << cmake.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The application's chain for one launch from `prefix`, as the composition root builds it.
struct Launch {
    std::shared_ptr<QSettingsUserDefaults> defaults;
    std::shared_ptr<KeychainCredentialStore> keychain;
    std::shared_ptr<InstallationReceiptCredentialStore> credentials;

    Launch(const QString& prefix, const QString& preferencesFile, const QString& systemReceipt)
        : defaults(std::make_shared<QSettingsUserDefaults>(preferencesFile))
        , keychain(std::make_shared<KeychainCredentialStore>(
              std::make_shared<SecretServiceItemStore>(KeychainCredentialStore::schemaName()),
              QStringLiteral("com.halvorane.Vantro"), QStringLiteral("current-session")))
    {
        auto reader
            = std::make_shared<ProductInstallReceiptReader>(ProductInstallReceiptReader::forInstallation(
                prefix + QStringLiteral("/share/vantro"), systemReceipt));
        auto resetter = std::make_shared<ProductionProductLocalStateResetter>(
            keychain, defaults, ProductInstallReceipt::expectedBundleIdentifier);
        auto consumer = std::make_shared<UserDefaultsProductInstallReceiptConsumer>(
            defaults, UserDefaultsProductInstallReceiptConsumer::productionKey);
        credentials = std::make_shared<InstallationReceiptCredentialStore>(
            keychain, std::make_shared<ProductInstallationBootstrapper>(reader, resetter, consumer));
    }
};

class InstallationIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_prefix = m_root.filePath(QStringLiteral("prefix"));
        m_preferences = m_root.filePath(QStringLiteral("preferences.plist"));
        m_systemReceipt = m_root.filePath(QStringLiteral("no-system-receipt.json"));
    }
    void TearDown() override
    {
        runUntilFinished(Launch(m_prefix, m_preferences, m_systemReceipt).keychain->deleteCredential());
    }

    Launch launch(const QString& prefix) const { return Launch(prefix, m_preferences, m_systemReceipt); }

    // Signs in and sets the preferences a user would have after a while.
    void useTheApplication(const QString& prefix)
    {
        Launch app = launch(prefix);
        EXPECT_EQ(runUntilFinished(app.credentials->load()), std::nullopt);
        runUntilFinished(app.credentials->replace(signedIn));
        app.defaults->setString(
            QStringLiteral("customAI.configuration"), QStringLiteral("{\"model\":\"mine\"}"));
        app.defaults->setString(QStringLiteral("shortcut"), QStringLiteral("Ctrl+Alt+Space"));
        app.defaults->setObject(QStringLiteral("SoftwareUpdateSkippedBuild"), qint64 { 230 });
    }

    // Whether the next launch from `prefix` finds the sign-in and the preferences.
    void expectKept(const QString& prefix, const char* after)
    {
        SCOPED_TRACE(after);
        Launch app = launch(prefix);
        EXPECT_EQ(runUntilFinished(app.credentials->load()), signedIn);
        EXPECT_EQ(app.defaults->string(QStringLiteral("customAI.configuration")).value_or(QString()),
            QStringLiteral("{\"model\":\"mine\"}"));
        EXPECT_EQ(app.defaults->string(QStringLiteral("shortcut")).value_or(QString()),
            QStringLiteral("Ctrl+Alt+Space"));
    }

    // What the updater does with a release: unpack beside the prefix, exchange, remove the old.
    void update(const QString& prefix)
    {
        SoftwareUpdateInstaller installer(prefix);
        ASSERT_TRUE(installer.claim()) << "the installed layout is Vantro's own";
        const auto staging = installer.makeStagingDirectory();
        ASSERT_TRUE(staging);
        ASSERT_TRUE(QDir().mkpath(*staging + QStringLiteral("/bin")));
        ASSERT_TRUE(
            QFile::copy(prefix + QStringLiteral("/bin/vantro"), *staging + QStringLiteral("/bin/vantro")));
        ASSERT_TRUE(QDir().mkpath(*staging + QStringLiteral("/share/vantro")));
        QFile build(*staging + QStringLiteral("/share/vantro/VantroReleaseBuild"));
        ASSERT_TRUE(build.open(QIODevice::WriteOnly));
        build.write("999\n");
        build.close();
        const QByteArray receipt
            = readFile(prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json"));
        ASSERT_TRUE(installer.install(*staging));
        EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json")), receipt);
        EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild")), "999\n")
            << "the new tree is in place";
    }

    QTemporaryDir m_root;
    QString m_prefix;
    QString m_preferences;
    QString m_systemReceipt;
};

TEST_F(InstallationIdentityTest, SignInAndPreferencesSurviveUpdatesAndReinstallsOfThePrefix)
{
    ASSERT_TRUE(installInto(m_prefix));
    const ProductInstallReceipt installed
        = ProductInstallReceiptReader(m_prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json"))
              .load();
    EXPECT_EQ(installed.disposition, ProductInstallReceipt::Disposition::fresh);
    useTheApplication(m_prefix);
    expectKept(m_prefix, "a relaunch");

    update(m_prefix);
    expectKept(m_prefix, "an update");

    ASSERT_TRUE(installInto(m_prefix));
    const ProductInstallReceipt reinstalled
        = ProductInstallReceiptReader(m_prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json"))
              .load();
    EXPECT_EQ(reinstalled.disposition, ProductInstallReceipt::Disposition::upgrade);
    EXPECT_EQ(reinstalled.installationID, installed.installationID);
    expectKept(m_prefix, "a second install of the same prefix");
    EXPECT_TRUE(SoftwareUpdateInstaller(m_prefix).claim()) << "a reinstall over an update stays updatable";

    update(m_prefix);
    expectKept(m_prefix, "an update after the reinstall");

    // Another prefix is another installation: it starts signed out with default settings.
    const QString other = m_root.filePath(QStringLiteral("other"));
    ASSERT_TRUE(installInto(other));
    Launch fresh = launch(other);
    EXPECT_EQ(runUntilFinished(fresh.credentials->load()), std::nullopt);
    EXPECT_FALSE(fresh.defaults->string(QStringLiteral("shortcut")));
    EXPECT_FALSE(fresh.defaults->object(QStringLiteral("SoftwareUpdateSkippedBuild")));
}

// The install step lists every file it put into the prefix, and only those: the updater takes
// such a prefix for Vantro's own, and one where anything else lives for shared.
TEST_F(InstallationIdentityTest, TheInstallStepListsExactlyWhatItInstalled)
{
    ASSERT_TRUE(installInto(m_prefix));
    QStringList present;
    QDirIterator it(m_prefix, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        present << QDir(m_prefix).relativeFilePath(it.next());
    present.sort();
    const auto manifest
        = SoftwareUpdateManifest::parse(readFile(m_prefix + u'/' + SoftwareUpdateInstaller::manifestPath));
    ASSERT_TRUE(manifest);
    const QStringList listed = manifest->files();
    EXPECT_EQ(listed, present);
    EXPECT_TRUE(listed.contains(QStringLiteral("bin/vantro")));
    EXPECT_TRUE(listed.contains(QStringLiteral("share/applications/com.halvorane.Vantro.desktop")));
    // The licence of the font the executable carries.
    EXPECT_TRUE(listed.contains(QStringLiteral("share/doc/vantro/OFL.txt")));
    EXPECT_TRUE(SoftwareUpdateInstaller(m_prefix).claim());

    // The usual shared prefix: Vantro installed beside other programs.
    const QString shared = m_root.filePath(QStringLiteral("local"));
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/bin")));
    QFile other(shared + QStringLiteral("/bin/other-program"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(installInto(shared));
    EXPECT_FALSE(SoftwareUpdateInstaller(shared).claim());
    EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/bin/other-program")));
}

} // namespace
} // namespace vantro
