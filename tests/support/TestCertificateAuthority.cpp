/*
 * Builds a two-level certificate chain in memory with OpenSSL and hands it to Qt as PEM text. The
 * constructor makes the CA first, because the server certificate needs the CA's name and key to be
 * issued. The OpenSSL objects live only as long as the constructor runs; the two configuration
 * methods read the Qt objects it leaves behind. A failed step throws through require(), and the
 * owning pointers free what was made until then.
 */
#include "support/TestCertificateAuthority.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vantro {
namespace {

// OpenSSL objects have their own free functions; each deleter lets a unique_ptr release one kind,
// also when require() throws midway.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct BignumDeleter {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("test certificate authority: ") + what);
}

// OpenSSL calls report success differently, so callers compare first: == 1, != nullptr or > 0.
void require(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

Key makeKey()
{
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation failed");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    // The context tells the extension parser which certificate is being made and which one issues
    // it. The values "hash" and "keyid" are worked out from those two, so the public key must be
    // set before this is called.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    require(extension != nullptr, "bad certificate extension");
    // X509_add_ext stores a copy, appended because the position is -1, so the extension made here
    // still has to be freed by its owner.
    require(X509_add_ext(certificate, extension.get(), -1) == 1, "cannot add certificate extension");
}

// A certificate for `key` named `commonName`; issuer == nullptr makes it self-signed.
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey)
{
    Certificate certificate(X509_new());
    require(certificate != nullptr, "out of memory");
    require(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "cannot set version");

    // A random serial: a fresh authority per test must never repeat one.
    std::unique_ptr<BIGNUM, BignumDeleter> serial(BN_new());
    require(serial && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1,
        "cannot make a serial number");
    // The serial is written straight into the certificate's own field, so there is no separate
    // ASN.1 number to free.
    require(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr,
        "cannot set the serial number");

    // Valid from an hour ago (clock skew) for two days: long enough for any test run.
    require(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60 * 60) != nullptr, "bad validity");
    require(
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2 * 24 * 60 * 60) != nullptr, "bad validity");
    require(X509_set_pubkey(certificate.get(), key) == 1, "cannot set the public key");

    // This name belongs to the certificate: adding entries changes the certificate directly, and
    // it must not be freed here.
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    require(X509_NAME_add_entry_by_txt(
                subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vantro Tests"), -1, -1, 0)
            == 1,
        "cannot set the subject");
    require(X509_NAME_add_entry_by_txt(
                subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0)
            == 1,
        "cannot set the subject");

    // A self-signed certificate is its own issuer, so its subject must be complete before it is
    // copied as the issuer name.
    X509* signer = issuer ? issuer : certificate.get();
    require(
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)) == 1, "cannot set the issuer");

    if (issuer == nullptr) {
        // pathlen:0 lets this CA sign end certificates such as the server's, but no further CA
        // below it.
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(certificate.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // The subject identifier goes first: for a self-signed certificate the authority identifier is
    // taken from the same object and needs it there.
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");

    // Signing comes last because the signature covers everything set above. X509_sign returns the
    // signature's size, hence > 0. Without an issuerKey the certificate's own key signs.
    require(X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0,
        "cannot sign the certificate");
    return certificate;
}

// `write` gets a memory BIO and must return 1 on success. The buffer still belongs to the BIO, so
// its bytes are copied into the QByteArray before the BIO is freed on return.
template <typename Write> QByteArray toPem(Write write)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr, "out of memory");
    require(write(bio.get()) == 1, "cannot encode PEM");
    BUF_MEM* memory = nullptr;
    BIO_get_mem_ptr(bio.get(), &memory);
    return QByteArray(memory->data, static_cast<qsizetype>(memory->length));
}

QSslCertificate toQt(X509* certificate)
{
    QSslCertificate result(toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); }), QSsl::Pem);
    require(!result.isNull(), "Qt cannot read the certificate");
    return result;
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority()
{
    const Key caKey = makeKey();
    const Certificate ca = makeCertificate(caKey.get(), "Vantro Test CA", nullptr, nullptr);
    const Key serverKey = makeKey();
    const Certificate server = makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get());

    m_caCertificate = toQt(ca.get());
    m_serverCertificate = toQt(server.get());
    // No cipher and no passphrase are given, so the key is written unencrypted and QSslKey can
    // read it without a password.
    const QByteArray keyPem = toPem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    m_serverKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    require(!m_serverKey.isNull(), "Qt cannot read the server key");
}

QSslConfiguration TestCertificateAuthority::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The server's own certificate must lead the chain, followed by its signer; the private key
    // set next belongs to the first one.
    configuration.setLocalCertificateChain({ m_serverCertificate, m_caCertificate });
    configuration.setPrivateKey(m_serverKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    // Only HTTP/1.1: the loopback servers speak nothing else, so clients must not pick HTTP/2.
    configuration.setAllowedNextProtocols({ QSslConfiguration::NextProtocolHttp1_1 });
    return configuration;
}

QSslConfiguration TestCertificateAuthority::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replacing the CA list also turns off loading the system's roots on demand.
    configuration.setCaCertificates({ m_caCertificate });
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

} // namespace vantro
