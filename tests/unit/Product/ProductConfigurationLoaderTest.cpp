/*
 * Checks how an information dictionary becomes a product configuration: both addresses have to be
 * bare secure origins, a credential-like key refuses the whole dictionary, and plaintext loopback
 * needs the test policy. Tables of cases drive the loader, with a small dictionary built by a
 * shared helper where whole loads are tested. The later tests turn to where the dictionary comes
 * from: the program itself, a file named in the environment, or the build and version files of an
 * installed tree. The tests that set environment variables or the default TLS configuration change
 * state of the whole process, so they clear or restore it as part of their steps.
 */
#include "Product/ProductConfigurationLoader.h"

#include "Updates/SoftwareUpdateInstaller.h"

#include "support/PlaintextLoopbackPermit.h"
#include "support/TestCertificateAuthority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace vantro {
namespace {

using Loader = ProductConfigurationLoader;
using Protocol = TransportSecurityPolicy::Protocol;

// Takes the addresses as QJsonValue rather than text so that tests can put numbers, arrays or null
// in their place. Inserting an Undefined value into a QJsonObject leaves the key out, so passing
// Undefined here gives a dictionary without that address.
QJsonObject info(QJsonValue api, QJsonValue realtime)
{
    return QJsonObject {
        { QStringLiteral("CFBundleName"), QStringLiteral("Vantro") },
        { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.0") },
        { Loader::apiBaseURLKey, api },
        { Loader::realtimeBaseURLKey, realtime },
    };
}

TEST(ProductConfigurationLoaderTest, OriginsAreAcceptedOnlyAsBareSecureOrigins)
{
    struct Case {
        const char* api;
        const char* realtime;
        bool loads;
    };
    const Case cases[] = {
        { "https://api.example.com", "wss://rt.example.com", true },
        { "https://api.example.com/", "wss://rt.example.com/", true },
        { "https://api.example.com:8443", "wss://rt.example.com:9443", true },
        { "  https://api.example.com\n", "\twss://rt.example.com  ", true },
        { "HTTPS://API.EXAMPLE.COM", "WSS://RT.EXAMPLE.COM", true },
        { "https://api.example.com/v1", "wss://rt.example.com", false },
        { "https://api.example.com", "wss://rt.example.com/stream", false },
        { "https://user@api.example.com", "wss://rt.example.com", false },
        { "https://user:pw@api.example.com", "wss://rt.example.com", false },
        { "https://:pw@api.example.com", "wss://rt.example.com", false },
        { "https://api.example.com?x=1", "wss://rt.example.com", false },
        { "https://api.example.com?", "wss://rt.example.com", false },
        { "https://api.example.com", "wss://rt.example.com#f", false },
        { "https://api.example.com", "wss://rt.example.com#", false },
        { "wss://api.example.com", "wss://rt.example.com", false },
        { "https://api.example.com", "https://rt.example.com", false },
        { "http://127.0.0.1:8080", "ws://127.0.0.1:8081", false },
        { "https:///", "wss://rt.example.com", false },
        { "api.example.com", "wss://rt.example.com", false },
        { "https://api example.com", "wss://rt.example.com", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.api) + " | " + c.realtime);
        const auto loaded = Loader::load(info(QString::fromUtf8(c.api), QString::fromUtf8(c.realtime)));
        // Has to be an ASSERT: the lines below read through the optional, so an unexpected result
        // must end the test before they run.
        ASSERT_EQ(loaded.has_value(), c.loads);
        if (!loaded)
            continue;
        // The addresses are kept as parsed from the trimmed text, a trailing slash included.
        EXPECT_EQ(loaded->apiBaseURL, QUrl(QString::fromUtf8(c.api).trimmed()));
        // QUrl puts scheme and host in lower case while parsing, so the upper-case row compares
        // equal only because both sides went through QUrl.
        EXPECT_EQ(loaded->realtimeBaseURL, QUrl(QString::fromUtf8(c.realtime).trimmed()));
        EXPECT_FALSE(loaded->transportSecurity.admitsPlaintextLoopback());
    }
}

// Each value is tried in both address positions while the other position holds a valid address, so
// the refusal can come only from the value under test.
TEST(ProductConfigurationLoaderTest, AbsentBlankOrNonTextValuesGiveNoConfiguration)
{
    const QJsonValue valid = QStringLiteral("wss://rt.example.com");
    // The blank texts become empty once trimmed. The array holds a good address, and still does
    // not count as text. Undefined stands for the absent key, as the helper's object drops it.
    const QJsonValue values[]
        = { QStringLiteral(""), QStringLiteral("   "), QStringLiteral("\n\t"), 443, QJsonValue::Null,
              QJsonValue(QJsonValue::Undefined), QJsonArray { QStringLiteral("https://a.example") }, true };
    for (const QJsonValue& value : values) {
        // A QJsonArray stores Undefined as null, so the rows for Null and Undefined both show up
        // as [null] in a failure message.
        SCOPED_TRACE(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_FALSE(Loader::load(info(value, valid)));
        EXPECT_FALSE(Loader::load(info(QStringLiteral("https://api.example.com"), value)));
    }
    EXPECT_FALSE(Loader::load(QJsonObject {}));
}

// Runs each key through the key check alone and then through a whole load, so the two cannot drift
// apart: a key that is judged credential-like has to make an otherwise valid dictionary give no
// configuration.
TEST(ProductConfigurationLoaderTest, ACredentialLikeKeyRefusesTheWholeDictionary)
{
    struct Case {
        const char* key;
        bool credentialLike;
    };
    // The pairs that look alike mark the border. "TOKEN" is refused but "TOKEN_EXPIRY" is not, yet
    // "AUTH_TOKEN_EXPIRY_URL" is refused again; "MyAppSecretKeyFormat" is refused while
    // "SecretFormat" passes. Run-together words count too, as "ACCESSTOKENS" shows, but
    // "PASSWORDEXPIRY", "PASSPORT_NUMBER" and "KEYBOARD_LAYOUT" must not be caught by a mere
    // shared beginning.
    const Case cases[] = {
        { "API_KEY", true },
        { "apiKey", true },
        { "APIKey", true },
        { "clientSecret", true },
        { "MY_PASSWORD", true },
        { "DB_CONNECTION_STRING", true },
        { "ACCESSTOKENS", true },
        { "SECRETTOKEN", true },
        { "MyAppSecretKeyFormat", true },
        { "PASSWORDS", true },
        { "OAuth2Token", true },
        { "MYAPI_KEYS", true },
        { "AUTH_TOKEN_EXPIRY_URL", true },
        { "TOKEN", true },
        { "TOKEN_EXPIRY", false },
        { "PASSWORD_POLICY", false },
        { "AUTHORIZATION_STATUS", false },
        { "SecretFormat", false },
        { "PASSPORT_NUMBER", false },
        { "PASSWORDEXPIRY", false },
        { "HALVORANE_API_BASE_URL", false },
        { "HALVORANE_REALTIME_BASE_URL", false },
        { "CFBundleShortVersionString", false },
        { "KEYBOARD_LAYOUT", false },
        { "", false },
        { "__", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(Loader::isCredentialLikeInfoField(key), c.credentialLike);
        // The value is never looked at: a harmless one refuses the dictionary all the same.
        QJsonObject dictionary
            = info(QStringLiteral("https://api.example.com"), QStringLiteral("wss://rt.example.com"));
        // Inserting under an address key would overwrite the address with the number 1, and the
        // load would then fail for the wrong reason. The version key does get overwritten, which
        // shows that loading does not depend on the version being text.
        if (!key.isEmpty() && key != Loader::apiBaseURLKey && key != Loader::realtimeBaseURLKey)
            dictionary.insert(key, 1);
        // For the empty key and the address keys the dictionary is unchanged here, so these rows
        // check that the plain dictionary loads.
        EXPECT_EQ(Loader::load(dictionary).has_value(), !c.credentialLike);
    }
}

// Components come out in upper case and in order, with the separators dropped. A run of capitals
// ends before the capital that starts the next word, so "APIKey" gives API and KEY, and
// "OAuth2Token" gives O, AUTH2 and TOKEN because the digit stays with the letters before it. The
// accented row requires case rules beyond ASCII, and an empty key gives an empty list rather than
// one empty component.
TEST(ProductConfigurationLoaderTest, KeysSplitAtSeparatorsAndCaseChanges)
{
    struct Case {
        const char* key;
        QStringList components;
    };
    const Case cases[] = {
        { "apiKey", { "API", "KEY" } },
        { "APIKey", { "API", "KEY" } },
        { "OAuth2Token", { "O", "AUTH2", "TOKEN" } },
        { "client-secret.beta", { "CLIENT", "SECRET", "BETA" } },
        { "SUFFIX_URL", { "SUFFIX", "URL" } },
        { "clé_Élan", { "CLÉ", "ÉLAN" } },
        { "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Loader::infoFieldComponents(QString::fromUtf8(c.key)), c.components);
    }
}

TEST(ProductConfigurationLoaderTest, PlaintextLoopbackOnlyThroughTheTestPolicyAndOnlyTo127001)
{
    const TransportSecurityPolicy loopback = PlaintextLoopbackPermit::policy();
    struct Case {
        const char* api;
        const char* realtime;
        std::optional<ProductConfiguration::Error> error;
    };
    // Other ways of naming the local machine, localhost and [::1], stay refused. In the last row
    // both addresses are wrong and the API's error is the one reported; the row before it has a
    // good API address, so the realtime error can show.
    const Case cases[] = {
        { "http://127.0.0.1:8080", "ws://127.0.0.1:8081", std::nullopt },
        { "https://api.example.com", "wss://rt.example.com", std::nullopt },
        { "http://localhost:8080", "ws://127.0.0.1:8081", ProductConfiguration::Error::invalidAPIOrigin },
        { "http://[::1]:8080", "ws://127.0.0.1:8081", ProductConfiguration::Error::invalidAPIOrigin },
        { "http://127.0.0.1", "ws://localhost", ProductConfiguration::Error::invalidRealtimeOrigin },
        { "http://10.0.0.1", "ws://10.0.0.1", ProductConfiguration::Error::invalidAPIOrigin },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.api) + " | " + c.realtime);
        const auto made = ProductConfiguration::make(
            QUrl(QString::fromUtf8(c.api)), QUrl(QString::fromUtf8(c.realtime)), loopback);
        if (c.error) {
            // Ends the test if a configuration was made after all, since the next line reads the
            // error, which exists only on a failed result.
            ASSERT_FALSE(made.has_value());
            EXPECT_EQ(made.error(), *c.error);
        } else {
            EXPECT_TRUE(made.has_value());
        }
    }
    // Without the test policy the plaintext loopback is refused, the API checked first.
    const auto plain = ProductConfiguration::make(QUrl("http://127.0.0.1"), QUrl("ws://127.0.0.1"));
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error(), ProductConfiguration::Error::invalidAPIOrigin);
}

// Looks at the real built-in dictionary instead of a made-up one. The address keys need only be
// present; whether their values load is not asked here.
TEST(ProductConfigurationLoaderTest, TheBuildsOwnInformationDictionaryIsReadable)
{
    const QJsonObject bundle = Loader::bundleInformation();
    EXPECT_EQ(bundle.value(QStringLiteral("CFBundleName")).toString(), QStringLiteral("Vantro"));
    EXPECT_TRUE(bundle.contains(Loader::apiBaseURLKey));
    EXPECT_TRUE(bundle.contains(Loader::realtimeBaseURLKey));
    // No key of the build's own dictionary may refuse it.
    for (const QString& key : bundle.keys())
        EXPECT_FALSE(Loader::isCredentialLikeInfoField(key)) << key.toStdString();
}

// The testing build's switch: a file named in the environment replaces the built-in
// dictionary and goes through the same strict reading (a duplicate key refuses it).
TEST(ProductConfigurationLoaderTest, ATestingBuildReadsTheDictionaryFileTheEnvironmentNames)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("Info.json"));
    // ASSERT_TRUE leaves through a plain return, so the lambda has to return void. Truncating lets
    // the second content replace the first completely, and the file is closed and written out when
    // the lambda ends.
    const auto write = [&](const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    qputenv(Loader::testInformationFileVariable, path.toLocal8Bit());

    // The addresses are local but still https and wss, because the file gets no plaintext
    // exception.
    write(
        QJsonDocument(info(QStringLiteral("https://127.0.0.1:4443"), QStringLiteral("wss://127.0.0.1:4444")))
            .toJson());
    const auto configuration = Loader::load(Loader::bundleInformation());
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->apiBaseURL, QUrl(QStringLiteral("https://127.0.0.1:4443")));
    EXPECT_EQ(configuration->realtimeBaseURL, QUrl(QStringLiteral("wss://127.0.0.1:4444")));

    // The variable still names the same path, so this also shows that the file is read anew on
    // each call. The empty result matters: a refused file must not fall back to the built-in
    // dictionary, which would hide the mistake.
    write(R"({"HALVORANE_API_BASE_URL":"https://a.example","HALVORANE_API_BASE_URL":"https://b.example"})");
    EXPECT_TRUE(Loader::bundleInformation().isEmpty());

    // Without the variable the build's own dictionary is back.
    qunsetenv(Loader::testInformationFileVariable);
    EXPECT_EQ(Loader::bundleInformation().value(QStringLiteral("CFBundleName")).toString(),
        QStringLiteral("Vantro"));
}

// ... and the authority file named beside it joins the default TLS configuration's
// authorities, which keeps peer verification on and the system's authorities in place.
TEST(ProductConfigurationLoaderTest, ATestingBuildTrustsTheAuthorityTheEnvironmentNames)
{
    // The default configuration belongs to the whole process, so it is kept here to be put back
    // below.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    TestCertificateAuthority authority;
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("authority.pem"));
    {
        // The inner scope closes the file, and so writes out its buffered content, before the
        // loader reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(authority.certificate().toPem());
    }
    qputenv(Loader::testAuthorityFileVariable, path.toLocal8Bit());
    // Called for its side effect alone: reading the dictionary is also the moment when the named
    // authority is added to the TLS defaults.
    Loader::bundleInformation();
    qunsetenv(Loader::testAuthorityFileVariable);

    const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    // Put back before the checks, so that a failed one still leaves the other tests with the
    // original defaults.
    QSslConfiguration::setDefaultConfiguration(original);
    EXPECT_TRUE(trusted.caCertificates().contains(authority.certificate()));
    for (const QSslCertificate& certificate : original.caCertificates())
        EXPECT_TRUE(trusted.caCertificates().contains(certificate));
    EXPECT_NE(trusted.peerVerifyMode(), QSslSocket::VerifyNone);
}

// An update replaces the installed tree with its build and version files, never the dictionary
// built into the program: the build and version that run are the tree's where it names them.
TEST(ProductConfigurationLoaderTest, TheInstalledTreesBuildAndVersionNameTheRunningRelease)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> buildFile; // absent: the tree holds no build file
        std::optional<QByteArray> versionFile; // absent: the tree holds no version file
        QJsonValue dictionaryBuild;
        QJsonValue expectedBuild;
        QString expectedVersion;
    };
    const QString own = QStringLiteral("1.0.0");
    // Surrounding white space is trimmed, so " 17 " gives 17, but the rest must be a plain number:
    // "2a" and "-3" leave the build at 1. The version counts only beside a readable build, so
    // 1.0.2 next to "2a" is ignored. It must also be short and free of inner spaces and markup;
    // the long row is 33 ones. A refused version does not undo the build, which still becomes 2.
    const Case cases[] = {
        { "no build file", std::nullopt, std::nullopt, QStringLiteral("1"), QStringLiteral("1"), own },
        { "an updated tree with its build only", QByteArray("2\n"), std::nullopt, QStringLiteral("1"),
            QStringLiteral("2"), own },
        { "an updated tree with build and version", QByteArray("2\n"), QByteArray("1.0.2\n"),
            QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1.0.2") },
        { "a version with a suffix", QByteArray("3"), QByteArray(" 2.1.0-rc.1+x~y "), QStringLiteral("1"),
            QStringLiteral("3"), QStringLiteral("2.1.0-rc.1+x~y") },
        { "a version without a build file", std::nullopt, QByteArray("1.0.2\n"), QStringLiteral("1"),
            QStringLiteral("1"), own },
        { "a version beside an unreadable build", QByteArray("2a\n"), QByteArray("1.0.2\n"),
            QStringLiteral("1"), QStringLiteral("1"), own },
        { "an empty version file", QByteArray("2\n"), QByteArray(""), QStringLiteral("1"), QStringLiteral("2"),
            own },
        { "a version with a space inside", QByteArray("2\n"), QByteArray("1.0 2\n"), QStringLiteral("1"),
            QStringLiteral("2"), own },
        { "a version with markup", QByteArray("2\n"), QByteArray("<b>1</b>"), QStringLiteral("1"),
            QStringLiteral("2"), own },
        { "a version too long", QByteArray("2\n"), QByteArray(33, '1'), QStringLiteral("1"), QStringLiteral("2"),
            own },
        { "a dictionary without a build", QByteArray(" 17 "), std::nullopt, QJsonValue::Undefined,
            QStringLiteral("17"), own },
        { "an empty build file", QByteArray(""), std::nullopt, QStringLiteral("1"), QStringLiteral("1"), own },
        { "not a number", QByteArray("2a\n"), std::nullopt, QStringLiteral("1"), QStringLiteral("1"), own },
        { "a negative number", QByteArray("-3\n"), std::nullopt, QStringLiteral("1"), QStringLiteral("1"), own },
        { "no build anywhere", std::nullopt, std::nullopt, QJsonValue::Undefined, QJsonValue::Undefined, own },
    };
    // QFile does not create missing directories, so the path down to the file is made first.
    const auto write = [](const QString& path, const QByteArray& contents) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        if (c.buildFile)
            write(prefix.filePath(SoftwareUpdateInstaller::releaseBuildPath), *c.buildFile);
        if (c.versionFile)
            write(prefix.filePath(SoftwareUpdateInstaller::releaseVersionPath), *c.versionFile);
        QJsonObject information { { QStringLiteral("CFBundleShortVersionString"), own },
            { QStringLiteral("CFBundleName"), QStringLiteral("Vantro") } };
        // Leaves the key out for the rows without a build. Reading an absent key gives Undefined,
        // so the comparison below also proves that no build is invented when neither source has
        // one.
        if (!c.dictionaryBuild.isUndefined())
            information.insert(QStringLiteral("CFBundleVersion"), c.dictionaryBuild);
        const QJsonObject running = Loader::withInstalledBuild(information, prefix.path());
        // The expected values are text, and a QJsonValue holding the number 2 would not equal one
        // holding "2", so the build must stay a string whichever source it came from.
        EXPECT_EQ(running.value(QStringLiteral("CFBundleVersion")), c.expectedBuild);
        EXPECT_EQ(running.value(QStringLiteral("CFBundleShortVersionString")), c.expectedVersion);
        EXPECT_EQ(running.value(QStringLiteral("CFBundleName")), QStringLiteral("Vantro")) << "nothing else changes";
    }
}

} // namespace
} // namespace vantro
