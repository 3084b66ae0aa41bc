/*
 * Checks which feed addresses and public keys are accepted from an information dictionary. Each
 * row builds a small JSON object and loads it; a refusal is an empty optional, and an accepted
 * configuration must give back the trimmed key, its 32 bytes and the host. A last test makes sure
 * the product loader does not take the two field names for credentials.
 */
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Product/ProductConfigurationLoader.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace vantro {
namespace {

// 32 bytes of 0x01 and neighbours of that length.
const QString key32 = QString::fromLatin1(QByteArray(32, '\x01').toBase64());
// In base64, 31, 32 and 33 bytes all take 44 characters, so the length of the text can't tell
// these keys apart; only the decoded length can.
const QString key31 = QString::fromLatin1(QByteArray(31, '\x01').toBase64());
const QString key33 = QString::fromLatin1(QByteArray(33, '\x01').toBase64());

// An undefined value leaves its field out, which lets a row tell a missing field from one of the
// wrong type.
QJsonObject info(QJsonValue feed, QJsonValue key)
{
    QJsonObject object;
    if (!feed.isUndefined())
        object.insert(SoftwareUpdateConfiguration::feedURLKey, feed);
    if (!key.isUndefined())
        object.insert(SoftwareUpdateConfiguration::publicEDKeyKey, key);
    return object;
}

TEST(SoftwareUpdateConfigurationTest, AcceptsOnlyStrictHttpsFeedsAnd32ByteKeys)
{
    struct Case {
        const char* name;
        QJsonValue feed;
        QJsonValue key;
        bool accepted;
    };
    const QJsonValue missing(QJsonValue::Undefined);
    // Surrounding white space is trimmed, but white space inside a key is refused. The two rows
    // with a foreign letter replace one character, so the key keeps its 44 characters and only its
    // content is wrong. A key of 32 bytes ends in a single padding character, which is the one
    // chopped(1) removes. An empty query is refused as well, so it is the presence of a query that
    // counts, not its text.
    const Case cases[] = {
        { "plain", "https://updates.example.com/feed.xml", key32, true },
        { "path and port", "https://updates.example.com:8443/a/b/feed.xml", key32, true },
        { "capital scheme", "HTTPS://updates.example.com/feed.xml", key32, true },
        { "surrounding white space", "  https://updates.example.com/feed.xml\n", "\n " + key32 + "\t", true },
        { "feed missing", missing, key32, false },
        { "key missing", "https://updates.example.com/feed.xml", missing, false },
        { "both missing", missing, missing, false },
        { "feed not text", 42, key32, false },
        { "key not text", "https://updates.example.com/feed.xml", true, false },
        { "blank feed", "   ", key32, false },
        { "placeholder in feed", "https://$(UPDATE_HOST)/feed.xml", key32, false },
        { "placeholder in key", "https://updates.example.com/feed.xml", "${UPDATE_KEY}", false },
        { "http", "http://updates.example.com/feed.xml", key32, false },
        { "no host", "https:///feed.xml", key32, false },
        { "user", "https://user@updates.example.com/feed.xml", key32, false },
        { "password", "https://user:pw@updates.example.com/feed.xml", key32, false },
        { "query", "https://updates.example.com/feed.xml?channel=beta", key32, false },
        { "empty query", "https://updates.example.com/feed.xml?", key32, false },
        { "fragment", "https://updates.example.com/feed.xml#top", key32, false },
        { "31-byte key", "https://updates.example.com/feed.xml", key31, false },
        { "33-byte key", "https://updates.example.com/feed.xml", key33, false },
        { "space inside key", "https://updates.example.com/feed.xml", key32.left(20) + " " + key32.mid(20),
            false },
        { "line break inside key", "https://updates.example.com/feed.xml",
            key32.left(20) + "\n" + key32.mid(20), false },
        { "key without padding", "https://updates.example.com/feed.xml", key32.chopped(1), false },
        { "not base64", "https://updates.example.com/feed.xml", QString(44, u'!'), false },
        { "character outside Latin-1 in the key", "https://updates.example.com/feed.xml",
            key32.left(20) + QChar(u'中') + key32.mid(21), false },
        { "Latin-1 letter in the key", "https://updates.example.com/feed.xml",
            key32.left(20) + QChar(u'é') + key32.mid(21), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto configuration = SoftwareUpdateConfiguration::load(info(c.feed, c.key));
        // A mismatch ends the test here, which keeps the checks below from reading an empty
        // optional.
        ASSERT_EQ(configuration.has_value(), c.accepted);
        if (c.accepted) {
            // The row with white space around the key must also give key32, so this proves that
            // the trimmed text is stored.
            EXPECT_EQ(configuration->publicEDKey, key32);
            EXPECT_EQ(configuration->publicKeyBytes(), QByteArray(32, '\x01'));
            EXPECT_EQ(configuration->feedURL.host(), QStringLiteral("updates.example.com"));
        }
    }
}

TEST(SoftwareUpdateConfigurationTest, ItsKeysDoNotLookLikeCredentialsToTheProductLoader)
{
    // A credential-like key would make the product refuse the whole information dictionary.
    EXPECT_FALSE(
        ProductConfigurationLoader::isCredentialLikeInfoField(SoftwareUpdateConfiguration::feedURLKey));
    EXPECT_FALSE(
        ProductConfigurationLoader::isCredentialLikeInfoField(SoftwareUpdateConfiguration::publicEDKeyKey));
}

} // namespace
} // namespace vantro
