/*
 * Checks the QNetworkRequest that isolatedNetworkRequest() builds from an address, header fields
 * and a TLS configuration. One test passes no fields and reads the attributes back; the other
 * passes fields and a configuration with verification off, to see what is kept and what is
 * overridden.
 */
#include "API/IsolatedNetworkRequest.h"

#include "support/TestCertificateAuthority.h"

#include <QSslSocket>

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Both HTTP clients build their requests here: a request that lost one of these settings
// would follow redirects, share cookies or credentials, use the cache or leave HTTP/1.1.
TEST(IsolatedNetworkRequestTest, SharesNothingAndFollowsNothing)
{
    const QNetworkRequest request = isolatedNetworkRequest(QUrl(QStringLiteral("https://example.test/a")),
        HttpFields {}, QSslConfiguration::defaultConfiguration());

    EXPECT_EQ(request.url(), QUrl(QStringLiteral("https://example.test/a")));
    // No fields were passed in, so none may be added on the way.
    EXPECT_TRUE(request.rawHeaderList().isEmpty());
    const std::pair<QNetworkRequest::Attribute, QVariant> expected[] = {
        { QNetworkRequest::RedirectPolicyAttribute, int(QNetworkRequest::ManualRedirectPolicy) },
        { QNetworkRequest::CookieLoadControlAttribute, int(QNetworkRequest::Manual) },
        { QNetworkRequest::CookieSaveControlAttribute, int(QNetworkRequest::Manual) },
        { QNetworkRequest::AuthenticationReuseAttribute, int(QNetworkRequest::Manual) },
        { QNetworkRequest::CacheLoadControlAttribute, int(QNetworkRequest::AlwaysNetwork) },
        { QNetworkRequest::CacheSaveControlAttribute, false },
        { QNetworkRequest::Http2AllowedAttribute, false },
    };
    for (const auto& [attribute, value] : expected) {
        SCOPED_TRACE(attribute);
        const QVariant actual = request.attribute(attribute);
        // An attribute that was left unset gives an invalid QVariant whose toInt() is 0. Without
        // this check it would pass for each row that expects false or an enum value of 0.
        ASSERT_TRUE(actual.isValid());
        EXPECT_EQ(actual.toInt(), value.toInt());
    }
}

TEST(IsolatedNetworkRequestTest, KeepsTheCallersFieldsAndAuthoritiesButAlwaysVerifiesThePeer)
{
    const TestCertificateAuthority authority;
    QSslConfiguration lax = authority.clientConfiguration();
    // The verify mode is the one setting of this configuration that must not survive; its
    // authorities must.
    lax.setPeerVerifyMode(QSslSocket::VerifyNone);

    const QNetworkRequest request = isolatedNetworkRequest(QUrl(QStringLiteral("https://example.test/")),
        HttpFields { { "Accept", "application/json" }, { "X-Trace", "1" } }, lax);

    // Comparing the whole list also shows that no field was added and that the order was kept.
    EXPECT_EQ(request.rawHeaderList(), (QList<QByteArray> { "Accept", "X-Trace" }));
    EXPECT_EQ(request.rawHeader("X-Trace"), "1");
    EXPECT_EQ(request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
    EXPECT_EQ(request.sslConfiguration().caCertificates(), lax.caCertificates());
}

} // namespace
} // namespace vantro
