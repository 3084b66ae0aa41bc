/*
 * Checks the install receipt from its JSON form up to the identifier a reader finally reports. The
 * helpers write receipts into a temporary directory, and failureOf turns a thrown receipt error
 * into a value, so the tables can list success and failure side by side. An installed receipt has
 * its identifier mixed with a digest of its directory path, then with the system-wide receipt if
 * there is one. Those expected identifiers are computed with the mix function itself, which has
 * its own test against fixed values.
 */
#include "Installation/ProductInstallReceipt.h"
#include "Installation/ProductInstallReceiptError.h"
#include "Installation/ProductInstallReceiptReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace vantro {
namespace {

using Code = ProductInstallReceiptError::Code;

// A version 1 identifier, seen in the 1 that starts the third group. Mixing turns 11d1 into 51d1,
// so even without any values a mixed result differs from the identifier as written.
const QString identifier = QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8");

QByteArray receiptJson(const QString& id = identifier, const QString& extra = QString())
{
    // The extra text lands right before the closing brace and has to bring its own leading comma.
    // Both values go through one arg call, so a percent marker inside the first is not taken for
    // the second placeholder.
    return QStringLiteral(
        R"({"schemaVersion":1,"installationID":"%1","bundleIdentifier":"com.halvorane.macos",)"
        R"("disposition":"fresh"%2})")
        .arg(id, extra)
        .toUtf8();
}

// Creates the parent directories and replaces existing content. A fatal assertion leaves this
// helper but not the test that called it, so the caller runs on after a failed write.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An empty result means the call threw nothing. Exceptions of other types pass through and fail
// the test, so they cannot be mistaken for a receipt error.
std::optional<Code> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ProductInstallReceiptError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The first sixteen bytes of the SHA-256 of the path, as two big-endian values.
std::array<quint64, 2> placeOf(const QString& path)
{
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256);
    std::array<quint64, 2> halves {};
    // Eight bytes are shifted into each value: byte 0 ends up in the top eight bits of halves[0],
    // byte 8 in those of halves[1]. The cast to quint8 keeps a byte of 0x80 or more from being
    // sign-extended and setting the bits above it.
    for (int i = 0; i < 16; ++i)
        halves[i / 8] = (halves[i / 8] << 8) | quint8(digest[i]);
    return halves;
}

TEST(ProductInstallReceiptTest, DecodingAndValidationAcceptOnlyTheFourKeysWithTheirRules)
{
    struct Case {
        const char* name;
        QByteArray json;
        std::optional<Code> expected;
    };
    // Letter case matters for the disposition, where Fresh is refused, but not for the identifier.
    // An identifier in braces is refused, and so is one whose last group has 11 digits instead of
    // 12.
    const Case cases[] = {
        { "valid", receiptJson(), std::nullopt },
        { "extra key ignored", receiptJson(identifier, QStringLiteral(R"(,"installer":"x")")), std::nullopt },
        { "upper-case identifier", receiptJson(identifier.toUpper()), std::nullopt },
        { "upgrade",
            R"({"schemaVersion":1,"installationID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","bundleIdentifier":"com.halvorane.macos","disposition":"upgrade"})",
            std::nullopt },
        { "schema 2",
            R"({"schemaVersion":2,"installationID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","bundleIdentifier":"com.halvorane.macos","disposition":"fresh"})",
            Code::invalid },
        { "schema as text",
            R"({"schemaVersion":"1","installationID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","bundleIdentifier":"com.halvorane.macos","disposition":"fresh"})",
            Code::invalid },
        { "all-zero identifier", receiptJson(QStringLiteral("00000000-0000-0000-0000-000000000000")),
            Code::invalid },
        { "braced identifier", receiptJson(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}")),
            Code::invalid },
        { "short identifier", receiptJson(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c")),
            Code::invalid },
        { "other bundle identifier",
            R"({"schemaVersion":1,"installationID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","bundleIdentifier":"com.halvorane.Vantro","disposition":"fresh"})",
            Code::invalid },
        { "unknown disposition",
            R"({"schemaVersion":1,"installationID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","bundleIdentifier":"com.halvorane.macos","disposition":"Fresh"})",
            Code::invalid },
        { "missing disposition",
            R"({"schemaVersion":1,"installationID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","bundleIdentifier":"com.halvorane.macos"})",
            Code::invalid },
        { "not an object", "[1]", Code::invalid },
        { "not JSON", "schemaVersion=1", Code::invalid },
        { "empty", "", Code::invalid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { ProductInstallReceipt::decode(c.json).validate(); }), c.expected);
    }
}

TEST(ProductInstallReceiptTest, EncodingReadsBackAsTheSameReceipt)
{
    ProductInstallReceipt receipt;
    receipt.installationID = QUuid::fromString(identifier);
    receipt.bundleIdentifier = ProductInstallReceipt::expectedBundleIdentifier;
    receipt.disposition = ProductInstallReceipt::Disposition::upgrade;
    // The bytes are compared exactly: no spaces, keys in alphabetical order, the identifier in
    // lower case without braces. The schema version is not set above, yet must come out as 1.
    EXPECT_EQ(receipt.encode(),
        QByteArray(R"({"bundleIdentifier":"com.halvorane.macos","disposition":"upgrade",)"
                   R"("installationID":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","schemaVersion":1})"));
    EXPECT_EQ(ProductInstallReceipt::decode(receipt.encode()), receipt);
}

TEST(ProductInstallReceiptTest, MixingFollowsTheByteLayoutAndSetsVersionFive)
{
    // Expected values worked out independently from the byte layout.
    struct Case {
        const char* name;
        std::vector<quint64> values;
        QString expected;
    };
    // Values are XORed in lowest byte first, taking turns between the two halves. 2049 is 0x0801,
    // so 6b a7 becomes 6a af; 0x123456 turns 80 b4 00 into d6 80 12, and setting the variant bits
    // makes d6 into 96. In the last case 6b becomes 94 and, with the third value, 95. The version
    // replaces the upper four bits of the seventh byte: 11 gives 51, ee gives 5e.
    const Case cases[] = {
        { "no values: only version and variant", {}, QStringLiteral("6ba7b810-9dad-51d1-80b4-00c04fd430c8") },
        { "device and inode", { 2049, 0x123456 }, QStringLiteral("6aafb810-9dad-51d1-9680-12c04fd430c8") },
        { "third value goes to the first half again", { 0xffffffffffffffffULL, 0, 1 },
            QStringLiteral("955847ef-6252-5e2e-80b4-00c04fd430c8") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProductInstallReceipt::mix(QUuid::fromString(identifier), c.values),
            QUuid::fromString(c.expected));
    }
}

class ProductInstallReceiptReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    QTemporaryDir m_root;
};

TEST_F(ProductInstallReceiptReaderTest, AFileThatIsMissingALinkADirectoryOrTooLargeIsRefused)
{
    writeFile(path(QStringLiteral("valid.json")), receiptJson());
    ASSERT_TRUE(QFile::link(path(QStringLiteral("valid.json")), path(QStringLiteral("link.json"))));
    QDir().mkpath(path(QStringLiteral("directory.json")));
    // The padding alone has maximumBytes characters, so the whole is over the bound. As extra keys
    // are ignored, the content would otherwise be valid, and the size is the one reason left to
    // refuse it.
    writeFile(path(QStringLiteral("large.json")),
        receiptJson(identifier,
            QStringLiteral(R"(,"padding":"%1")").arg(QString(ProductInstallReceipt::maximumBytes, u'x'))));

    struct Case {
        const char* name;
        QString file;
        std::optional<Code> expected;
    };
    // A path whose directory does not exist counts as missing, just like an absent file. The link
    // points to a valid receipt, so it is refused for being a link and not for its content.
    const Case cases[] = {
        { "valid", QStringLiteral("valid.json"), std::nullopt },
        { "missing", QStringLiteral("absent.json"), Code::missing },
        { "missing directory", QStringLiteral("absent/receipt.json"), Code::missing },
        { "symbolic link to a valid receipt", QStringLiteral("link.json"), Code::invalid },
        { "directory", QStringLiteral("directory.json"), Code::invalid },
        { "over the size bound", QStringLiteral("large.json"), Code::invalid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { ProductInstallReceiptReader(path(c.file)).load(); }), c.expected);
    }
    // Unbound and unmixed: the identifier as written.
    EXPECT_EQ(ProductInstallReceiptReader(path(QStringLiteral("valid.json"))).load().installationID,
        QUuid::fromString(identifier));
}

TEST_F(ProductInstallReceiptReaderTest, TheInstalledReceiptIsBoundToItsDirectoryAndACopyGetsAnotherIdentifier)
{
    const QString installed = path(QStringLiteral("prefix/share/vantro"));
    writeFile(QDir(installed).filePath(ProductInstallReceiptReader::receiptFileName), receiptJson());
    const QString external = path(QStringLiteral("system/install-receipt.json"));

    const ProductInstallReceiptReader reader
        = ProductInstallReceiptReader::forInstallation(installed, external);
    EXPECT_EQ(reader.installationURL(), installed);
    const ProductInstallReceipt first = reader.load();
    EXPECT_EQ(
        first.installationID, ProductInstallReceipt::mix(QUuid::fromString(identifier), placeOf(installed)));
    EXPECT_EQ(first.bundleIdentifier, ProductInstallReceipt::expectedBundleIdentifier);
    // The same place reads the same identifier again.
    EXPECT_EQ(ProductInstallReceiptReader::forInstallation(installed, external).load(), first);

    // The directory replaced by another at the same path holding the same receipt, as an
    // update's exchange or a reinstall leaves it: the same installation, the same identifier.
    const QString replaced = path(QStringLiteral("replaced"));
    writeFile(QDir(replaced).filePath(ProductInstallReceiptReader::receiptFileName), receiptJson());
    // The old directory has to go first, because a rename onto a directory that still has content
    // fails. The new one is a different file system object, so the equal identifier shows that the
    // path counts and not the inode.
    ASSERT_TRUE(QDir(installed).removeRecursively());
    ASSERT_TRUE(QDir().rename(replaced, installed));
    EXPECT_EQ(ProductInstallReceiptReader::forInstallation(installed, external).load().installationID,
        first.installationID);

    // Copied: the same receipt in another directory gives another identifier.
    const QString copy = path(QStringLiteral("copy/share/vantro"));
    writeFile(QDir(copy).filePath(ProductInstallReceiptReader::receiptFileName), receiptJson());
    const QUuid copied = ProductInstallReceiptReader::forInstallation(copy, external).load().installationID;
    EXPECT_NE(copied, first.installationID);
    // Sha1 is Qt's name for version 5, the version that mix sets.
    EXPECT_EQ(copied.version(), QUuid::Sha1);
}

TEST_F(ProductInstallReceiptReaderTest, TheSystemReceiptStandsAloneOrIsMixedIntoTheInstalledOne)
{
    const QString installed = path(QStringLiteral("prefix/share/vantro"));
    const QString external = path(QStringLiteral("system/install-receipt.json"));
    const QString supplemental = QStringLiteral("f47ac10b-58cc-4372-a567-0e02b2c3d479");
    writeFile(external, receiptJson(supplemental));

    // Nothing installed: the system-wide receipt as it is, neither bound nor mixed.
    QDir().mkpath(installed);
    // The directory exists but holds no receipt, and that is enough for installationURL to stay
    // empty.
    ProductInstallReceiptReader reader = ProductInstallReceiptReader::forInstallation(installed, external);
    EXPECT_FALSE(reader.installationURL().has_value());
    EXPECT_EQ(reader.load().installationID, QUuid::fromString(supplemental));

    // Both: bound to the directory, then mixed with the two halves of the system identifier.
    writeFile(QDir(installed).filePath(ProductInstallReceiptReader::receiptFileName), receiptJson());
    // A new reader is made now that the installed receipt exists. It then serves the rest of the
    // test while the system file changes beneath it, so load has to read that file anew on each
    // call.
    reader = ProductInstallReceiptReader::forInstallation(installed, external);
    const QUuid bound = ProductInstallReceipt::mix(QUuid::fromString(identifier), placeOf(installed));
    // The supplemental identifier cut in the middle and read from left to right:
    // f47ac10b-58cc-4372 and a567-0e02b2c3d479.
    const std::array<quint64, 2> halves { 0xf47ac10b58cc4372ULL, 0xa5670e02b2c3d479ULL };
    EXPECT_EQ(reader.load().installationID, ProductInstallReceipt::mix(bound, halves));

    // A bad system receipt spoils the load; a link there is as bad as broken content.
    writeFile(external, receiptJson(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    EXPECT_EQ(failureOf([&] { reader.load(); }), Code::invalid);
    writeFile(path(QStringLiteral("elsewhere.json")), receiptJson(supplemental));
    // The link cannot be created while a file has that name. Its target is a valid receipt, so the
    // link itself must be the cause of the refusal.
    ASSERT_TRUE(QFile::remove(external));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere.json")), external));
    EXPECT_EQ(failureOf([&] { reader.load(); }), Code::invalid);

    // No system receipt at all: bound, not mixed.
    ASSERT_TRUE(QFile::remove(external));
    EXPECT_EQ(reader.load().installationID, bound);
}

TEST_F(ProductInstallReceiptReaderTest, ALinkInPlaceOfTheInstalledReceiptIsRefusedNotSkipped)
{
    const QString installed = path(QStringLiteral("prefix/share/vantro"));
    const QString external = path(QStringLiteral("system/install-receipt.json"));
    // A valid system receipt is in place on purpose: if the link were treated as no installed
    // receipt, the load would fall back to this one and succeed.
    writeFile(external, receiptJson());
    writeFile(path(QStringLiteral("forged.json")), receiptJson());
    QDir().mkpath(installed);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("forged.json")),
        QDir(installed).filePath(ProductInstallReceiptReader::receiptFileName)));
    EXPECT_EQ(failureOf([&] { ProductInstallReceiptReader::forInstallation(installed, external).load(); }),
        Code::invalid);
}

TEST(ProductInstallReceiptReaderLocations, TheSystemReceiptAndTheDataDirectoryOfTheExecutable)
{
    EXPECT_EQ(
        ProductInstallReceiptReader::productionURL(), QStringLiteral("/var/lib/vantro/install-receipt.json"));
    // Just the ending is compared, since the part before it depends on where the executable lies.
    EXPECT_TRUE(
        ProductInstallReceiptReader::installedDataDirectory().endsWith(QStringLiteral("/share/vantro")));
}

} // namespace
} // namespace vantro
