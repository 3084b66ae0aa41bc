#include "Platform/Secrets/SecretTransportCipher.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// The 1024-bit group's prime, big-endian: the edge values a peer could send.
QByteArray groupPrime()
{
    return QByteArray::fromHex("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD1"
                               "29024E088A67CC74020BBEA63B139B22514A08798E3404DD"
                               "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245"
                               "E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                               "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
                               "FFFFFFFFFFFFFFFF");
}

QByteArray primeLess(int amount)
{
    QByteArray value = groupPrime();
    value[value.size() - 1] = static_cast<char>(static_cast<unsigned char>(value.back()) - amount);
    return value;
}

TEST(SecretTransportCipherTest, TwoSidesAgreeAndOpenWhatTheOtherSealed)
{
    SecretTransportCipher ours;
    SecretTransportCipher theirs;
    EXPECT_LE(ours.publicKey().size(), 128);
    EXPECT_NE(ours.publicKey(), theirs.publicKey());
    ASSERT_TRUE(ours.agree(theirs.publicKey()));
    ASSERT_TRUE(theirs.agree(ours.publicKey()));

    // Every padding length, an empty secret and one of several blocks.
    for (const QByteArray& plain : { QByteArray(), QByteArray("x"), QByteArray(15, 'a'), QByteArray(16, 'b'),
             QByteArray(17, 'c'), QByteArray("{\"refreshToken\":\"\xe4\xbd\xa0\xe5\xa5\xbd\"}"), QByteArray(1000, 'z') }) {
        SCOPED_TRACE(plain.size());
        const SecretTransportCipher::Sealed sealed = ours.seal(plain);
        EXPECT_EQ(sealed.parameters.size(), 16);
        EXPECT_EQ(sealed.value.size(), (plain.size() / 16 + 1) * 16);
        // A run of a few bytes turns up in random ciphertext by chance (one byte in about one
        // run of sixteen); eight or more would not.
        if (plain.size() >= 8)
            EXPECT_FALSE(sealed.value.contains(plain.left(16)));
        EXPECT_EQ(theirs.open(sealed.parameters, sealed.value), plain);
        // A fresh initialisation vector each time: the same secret never seals the same way.
        EXPECT_NE(ours.seal(plain).value, sealed.value);
    }
}

TEST(SecretTransportCipherTest, AThirdPartyWithAnotherKeyCannotOpen)
{
    SecretTransportCipher ours;
    SecretTransportCipher theirs;
    SecretTransportCipher eavesdropper;
    ASSERT_TRUE(ours.agree(theirs.publicKey()));
    ASSERT_TRUE(eavesdropper.agree(theirs.publicKey()));
    const QByteArray plain(48, 's');
    const SecretTransportCipher::Sealed sealed = ours.seal(plain);
    EXPECT_NE(eavesdropper.open(sealed.parameters, sealed.value), std::optional<QByteArray>(plain));
}

TEST(SecretTransportCipherTest, RefusesPeerValuesThatGiveAGuessableKey)
{
    const struct {
        const char* name;
        QByteArray value;
    } cases[] = {
        { "empty", QByteArray() },
        { "zero", QByteArray(1, '\0') },
        { "one", QByteArray(1, '\1') },
        { "p - 1", primeLess(1) },
        { "p", groupPrime() },
        { "longer than the group", QByteArray(129, '\x01') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretTransportCipher cipher;
        EXPECT_FALSE(cipher.agree(c.value));
        EXPECT_FALSE(cipher.isAgreed());
        EXPECT_EQ(cipher.open(QByteArray(16, '\0'), QByteArray(16, '\0')), std::nullopt);
    }
    SecretTransportCipher cipher;
    EXPECT_TRUE(cipher.agree(QByteArray(1, '\2')));
    EXPECT_TRUE(cipher.agree(primeLess(2)));
}

TEST(SecretTransportCipherTest, OpenRefusesWhatSealDoesNotMake)
{
    SecretTransportCipher ours;
    SecretTransportCipher theirs;
    ASSERT_TRUE(ours.agree(theirs.publicKey()));
    ASSERT_TRUE(theirs.agree(ours.publicKey()));
    const SecretTransportCipher::Sealed sealed = ours.seal("secret");
    ASSERT_EQ(theirs.open(sealed.parameters, sealed.value), QByteArray("secret"));

    EXPECT_EQ(theirs.open(sealed.parameters.left(15), sealed.value), std::nullopt) << "short vector";
    EXPECT_EQ(theirs.open(sealed.parameters, sealed.value.left(15)), std::nullopt) << "partial block";
    EXPECT_EQ(theirs.open(sealed.parameters, QByteArray()), std::nullopt) << "nothing";

    // A block whose last byte decrypts to a padding length of zero, or one above 16, or
    // whose padding bytes disagree: built by flipping the vector's bits over a known block.
    const SecretTransportCipher::Sealed block = ours.seal(QByteArray(15, 'p')); // 15 × 'p', then 0x01
    const struct {
        const char* name;
        int index;
        char mask;
    } damaged[] = {
        { "padding 0", 15, 0x01 },
        { "padding 17", 15, 0x01 ^ 0x11 },
        { "padding 2 over 'p'", 15, 0x01 ^ 0x02 },
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        QByteArray vector = block.parameters;
        vector[d.index] = static_cast<char>(vector[d.index] ^ d.mask);
        EXPECT_EQ(theirs.open(vector, block.value), std::nullopt);
    }
}

} // namespace
} // namespace vantro
