#include "API/DeferredTLSConfiguration.h"
#include "support/ScopedDefaultTLSConfiguration.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(DeferredTLSConfiguration, AChosenConfigurationIsUsedAsItIs)
{
    const TestCertificateAuthority chosen;
    QSslConfiguration lax = chosen.clientConfiguration();
    lax.setPeerVerifyMode(QSslSocket::VerifyNone);
    const DeferredTLSConfiguration deferred = lax;

    const test::ScopedDefaultTLSConfiguration other(TestCertificateAuthority().clientConfiguration());
    EXPECT_EQ(deferred.configuration().caCertificates(), QList<QSslCertificate> { chosen.certificate() });
    // Forcing verification is the connection's business, not this value's.
    EXPECT_EQ(deferred.configuration().peerVerifyMode(), QSslSocket::VerifyNone);
}

// The default is not read when the value is made but when it is first asked for, and what
// was read then stays, as a configuration taken at construction would have.
TEST(DeferredTLSConfiguration, TheDefaultIsReadOnFirstUseAndKept)
{
    const DeferredTLSConfiguration deferred;
    const DeferredTLSConfiguration copiedBeforeUse = deferred;

    const TestCertificateAuthority first;
    {
        const test::ScopedDefaultTLSConfiguration trusted(first.clientConfiguration());
        EXPECT_EQ(deferred.configuration().caCertificates(), QList<QSslCertificate> { first.certificate() });
    }
    const TestCertificateAuthority second;
    const test::ScopedDefaultTLSConfiguration later(second.clientConfiguration());
    EXPECT_EQ(deferred.configuration().caCertificates(), QList<QSslCertificate> { first.certificate() });
    EXPECT_EQ(
        copiedBeforeUse.configuration().caCertificates(), QList<QSslCertificate> { second.certificate() });
}

} // namespace
} // namespace vantro
