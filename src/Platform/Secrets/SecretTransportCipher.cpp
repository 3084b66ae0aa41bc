/*
 * Agrees on a key with the peer and encrypts or decrypts secrets under it. The constructor makes
 * the key pair, agree turns the peer's public value into m_key through a modular power and two
 * HMAC passes, and seal and open then run AES with that key. The helpers report failure by an
 * empty array, a null Number or false, which callers have to check. Buffers that held key material
 * or plaintext are zeroed on the way out, on the failure paths as well.
 */
#include "Platform/Secrets/SecretTransportCipher.h"

#include "Support/SecureZero.h"

#include <gcrypt.h>

#include <mutex>
#include <utility>

namespace vantro {

namespace {

// RFC 2409, 6.2: the second Oakley group, generator 2.
constexpr const char* groupPrime = "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD1"
                                   "29024E088A67CC74020BBEA63B139B22514A08798E3404DD"
                                   "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245"
                                   "E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                                   "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381"
                                   "FFFFFFFFFFFFFFFF";
constexpr qsizetype groupBytes = 128;
constexpr qsizetype keyBytes = 16;
constexpr qsizetype blockBytes = 16;

void initialiseLibgcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Another user of libgcrypt in this process may have finished its set-up already; its
        // settings then stand.
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P))
            return;
        // The version check also initialises the library's internals, so it has to come before the
        // other calls.
        gcry_check_version(nullptr);
        // Nothing here asks for libgcrypt's locked pool; without it libgcrypt would warn on
        // every start about memory it does not need.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// An owned big number; libgcrypt wipes its limbs when it frees them.
class Number {
public:
    Number() = default;
    explicit Number(gcry_mpi_t value)
        : m_value(value)
    {
    }
    ~Number() { gcry_mpi_release(m_value); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    // Leaves the source null, and releasing null does nothing, so the value is freed once.
    Number(Number&& other) noexcept
        : m_value(std::exchange(other.m_value, nullptr))
    {
    }
    Number& operator=(Number&&) = delete;

    // Reads the bytes as an unsigned big-endian number. A failed scan gives a null Number, which
    // the bool conversion tells apart from the value zero.
    static Number fromBytes(const QByteArray& bytes)
    {
        gcry_mpi_t value = nullptr;
        if (gcry_mpi_scan(&value, GCRYMPI_FMT_USG, bytes.constData(), static_cast<size_t>(bytes.size()), nullptr)
            != 0)
            return Number();
        return Number(value);
    }

    static Number fromHex(const char* hex)
    {
        gcry_mpi_t value = nullptr;
        if (gcry_mpi_scan(&value, GCRYMPI_FMT_HEX, hex, 0, nullptr) != 0)
            return Number();
        return Number(value);
    }

    // Big-endian, left-padded with zeros to `width` bytes when it is shorter.
    QByteArray toBytes(qsizetype width = 0) const
    {
        // The first print has no buffer and only measures; the second writes at the right-hand
        // end. The value 0x0102 with a width of 4 has length 2, is written at offset 2 and gives
        // 00 00 01 02.
        size_t length = 0;
        gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &length, m_value);
        QByteArray bytes(std::max(width, static_cast<qsizetype>(length)), '\0');
        gcry_mpi_print(GCRYMPI_FMT_USG, reinterpret_cast<unsigned char*>(bytes.data()) + (bytes.size() - length),
            length, &length, m_value);
        return bytes;
    }

    gcry_mpi_t get() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }

private:
    gcry_mpi_t m_value = nullptr;
};

Number power(const Number& base, const Number& exponent, const Number& modulus)
{
    Number result(gcry_mpi_new(0));
    gcry_mpi_powm(result.get(), base.get(), exponent.get(), modulus.get());
    return result;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    gcry_md_hd_t digest = nullptr;
    if (gcry_md_open(&digest, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC | GCRY_MD_FLAG_SECURE) != 0)
        return {};
    QByteArray out;
    if (gcry_md_setkey(digest, key.constData(), static_cast<size_t>(key.size())) == 0) {
        gcry_md_write(digest, data.constData(), static_cast<size_t>(data.size()));
        // The digest's buffer belongs to the handle, so the result is copied before the handle is
        // closed.
        out = QByteArray(reinterpret_cast<const char*>(gcry_md_read(digest, GCRY_MD_SHA256)),
            static_cast<qsizetype>(gcry_md_get_algo_dlen(GCRY_MD_SHA256)));
    }
    gcry_md_close(digest);
    return out;
}

// AES-128-CBC over whole blocks, in place.
bool crypt(const QByteArray& key, const QByteArray& iv, QByteArray& blocks, bool encrypt)
{
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_SECURE) != 0)
        return false;
    // data() detaches a shared array first, so working in place cannot alter another copy of it.
    // The null input of length 0 below tells libgcrypt to use the output buffer as its input.
    auto* data = reinterpret_cast<unsigned char*>(blocks.data());
    const auto size = static_cast<size_t>(blocks.size());
    const bool done = gcry_cipher_setkey(cipher, key.constData(), static_cast<size_t>(key.size())) == 0
        && gcry_cipher_setiv(cipher, iv.constData(), static_cast<size_t>(iv.size())) == 0
        && (encrypt ? gcry_cipher_encrypt(cipher, data, size, nullptr, 0)
                    : gcry_cipher_decrypt(cipher, data, size, nullptr, 0))
            == 0;
    gcry_cipher_close(cipher);
    return done;
}

} // namespace

SecretTransportCipher::SecretTransportCipher()
{
    initialiseLibgcrypt();
    m_privateKey = QByteArray(groupBytes, '\0');
    gcry_randomize(m_privateKey.data(), static_cast<size_t>(m_privateKey.size()), GCRY_STRONG_RANDOM);
    // Below 2^1023, so below the prime.
    m_privateKey[0] = static_cast<char>(m_privateKey[0] & 0x7f);
    const Number prime = Number::fromHex(groupPrime);
    const Number generator(gcry_mpi_set_ui(nullptr, 2));
    const Number exponent = Number::fromBytes(m_privateKey);
    m_publicKey = power(generator, exponent, prime).toBytes();
}

SecretTransportCipher::~SecretTransportCipher()
{
    secureZero(m_privateKey);
    secureZero(m_key);
}

// Each failure returns before m_key is touched, so a key agreed earlier stays in use after a
// refused value.
bool SecretTransportCipher::agree(const QByteArray& peerPublicKey)
{
    const Number prime = Number::fromHex(groupPrime);
    const Number peer = Number::fromBytes(peerPublicKey);
    // The length is checked on the bytes as received: 129 bytes are refused even when the first is
    // zero.
    if (!peer || peerPublicKey.size() > groupBytes || gcry_mpi_cmp_ui(peer.get(), 1) <= 0)
        return false;
    const Number primeLessOne(gcry_mpi_new(0));
    gcry_mpi_sub_ui(primeLessOne.get(), prime.get(), 1);
    // p − 1 raised to any exponent is 1 or p − 1, depending only on whether the exponent is even
    // or odd.
    if (gcry_mpi_cmp(peer.get(), primeLessOne.get()) >= 0)
        return false;

    const Number exponent = Number::fromBytes(m_privateKey);
    // Both ends must hash the same 128 bytes. A shared value whose top byte is zero would
    // otherwise come out as 127 bytes and give a different key.
    QByteArray shared = power(peer, exponent, prime).toBytes(groupBytes);
    // HKDF-SHA256 without salt or info: extract with a key of zeros, expand one block.
    QByteArray extracted = hmacSha256(QByteArray(32, '\0'), shared);
    // The single byte is HKDF's block counter. One block is 32 bytes, enough for the 16 of the
    // key.
    QByteArray expanded = hmacSha256(extracted, QByteArray(1, '\x01'));
    secureZero(shared);
    secureZero(extracted);
    // An HMAC that failed here returned an empty array, which this length check catches.
    if (expanded.size() < keyBytes) {
        secureZero(expanded);
        return false;
    }
    // Agreeing again replaces the key, so the old bytes are wiped before the array lets go of
    // them.
    secureZero(m_key);
    m_key = expanded.left(keyBytes);
    secureZero(expanded);
    m_agreed = true;
    return true;
}

SecretTransportCipher::Sealed SecretTransportCipher::seal(const QByteArray& plain) const
{
    Q_ASSERT(m_agreed);
    Sealed sealed;
    // A fresh vector for each call keeps equal secrets from giving equal ciphertext under the
    // session's one key.
    sealed.parameters = QByteArray(blockBytes, '\0');
    gcry_create_nonce(sealed.parameters.data(), static_cast<size_t>(sealed.parameters.size()));
    // There is always padding, from 1 to 16 bytes: a text of 20 bytes gets 12, one of 16 gets a
    // whole block of 16, and so does an empty one.
    const qsizetype padding = blockBytes - plain.size() % blockBytes;
    QByteArray blocks;
    // Room for text and padding together, so that appending does not move the plaintext and leave
    // an unwiped copy in freed memory.
    blocks.reserve(plain.size() + padding);
    blocks.append(plain);
    blocks.append(padding, static_cast<char>(padding));
    if (!crypt(m_key, sealed.parameters, blocks, true)) {
        secureZero(blocks);
        // Both fields are empty on failure. A sealed empty text cannot be mistaken for this, as
        // its value is 16 bytes long.
        return {};
    }
    sealed.value = std::move(blocks);
    return sealed;
}

std::optional<QByteArray> SecretTransportCipher::open(const QByteArray& parameters, const QByteArray& value) const
{
    // Even an empty text seals to one block, so an empty value is malformed; refusing it here also
    // keeps back() below within bounds.
    if (!m_agreed || parameters.size() != blockBytes || value.isEmpty() || value.size() % blockBytes != 0)
        return std::nullopt;
    // A deep copy, so that decrypting in place leaves the caller's ciphertext as it was.
    QByteArray blocks(value.constData(), value.size());
    if (!crypt(m_key, parameters, blocks, false)) {
        secureZero(blocks);
        return std::nullopt;
    }
    const auto padding = static_cast<unsigned char>(blocks.back());
    bool padded = padding >= 1 && padding <= blockBytes;
    // Each padding byte must hold the padding length: for 16 bytes ending in 3, indexes 13 to 15
    // must all be 3. A length out of range skips the loop.
    for (qsizetype i = blocks.size() - (padded ? padding : 0); padded && i < blocks.size(); ++i)
        padded = static_cast<unsigned char>(blocks[i]) == padding;
    if (!padded) {
        secureZero(blocks);
        return std::nullopt;
    }
    // At least one byte is cut off, so left() makes a copy of its own and wiping blocks does not
    // reach it.
    QByteArray plain = blocks.left(blocks.size() - padding);
    secureZero(blocks);
    return plain;
}

} // namespace vantro
