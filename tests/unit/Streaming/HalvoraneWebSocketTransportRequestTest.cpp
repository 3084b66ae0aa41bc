#include "Streaming/HalvoraneWebSocketTransport.h"
#include "Streaming/RealtimeDictationError.h"
#include "support/PlaintextLoopbackPermit.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

struct RequestCase {
    const char* name;
    const char* baseURL;
    QString token;
    bool admitsPlaintextLoopback; // the test-only policy instead of the product's
    const char* expectedURL; // nullptr: refused with serviceUnavailable
};

void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

class HalvoraneWebSocketTransportRequestTest : public ::testing::TestWithParam<RequestCase> { };

TransportSecurityPolicy policyOf(const RequestCase& c)
{
    return c.admitsPlaintextLoopback ? PlaintextLoopbackPermit::policy()
                                     : TransportSecurityPolicy::encryptedOnly();
}

TEST_P(HalvoraneWebSocketTransportRequestTest, BuildsTheRequestOrRefuses)
{
    const RequestCase& c = GetParam();
    if (!c.expectedURL) {
        try {
            HalvoraneWebSocketTransport::makeRequest(
                QUrl(QString::fromUtf8(c.baseURL)), c.token, policyOf(c));
            ADD_FAILURE() << "built a request";
        } catch (const RealtimeDictationError& error) {
            EXPECT_EQ(error.code(), RealtimeDictationError::Code::serviceUnavailable);
        }
        return;
    }
    const QNetworkRequest request
        = HalvoraneWebSocketTransport::makeRequest(QUrl(QString::fromUtf8(c.baseURL)), c.token, policyOf(c));
    EXPECT_EQ(request.url().toString(QUrl::FullyEncoded), QString::fromUtf8(c.expectedURL));
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer " + c.token.toUtf8());
    EXPECT_EQ(request.rawHeaderList().size(), 1);
    EXPECT_EQ(request.transferTimeout(), 305000);
    EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
        QNetworkRequest::AlwaysNetwork);
}

const QString token = QStringLiteral("abc.DEF-123_~+/=");

INSTANTIATE_TEST_SUITE_P(Requests, HalvoraneWebSocketTransportRequestTest,
    ::testing::Values(RequestCase { "SecureWithPortPathQuery", "wss://rt.example.com:8443/base/path?x=1#frag",
                          token, false, "wss://rt.example.com:8443/v2/realtime-dictations" },
        RequestCase { "SecureWithoutPort", "wss://rt.example.com", token, false,
            "wss://rt.example.com/v2/realtime-dictations" },
        RequestCase { "SecureInCapitals", "WSS://rt.example.com", token, false,
            "wss://rt.example.com/v2/realtime-dictations" },
        RequestCase { "SecureWithFlagAnyHost", "wss://rt.example.com", token, true,
            "wss://rt.example.com/v2/realtime-dictations" },
        RequestCase { "InsecureLoopbackWithFlag", "ws://127.0.0.1:4567/ignored", token, true,
            "ws://127.0.0.1:4567/v2/realtime-dictations" },
        RequestCase { "InsecureLoopbackWithoutFlag", "ws://127.0.0.1:4567", token, false, nullptr },
        RequestCase { "InsecureLocalhostWithFlag", "ws://localhost:4567", token, true, nullptr },
        RequestCase { "InsecureOtherLoopbackAddressWithFlag", "ws://127.0.0.2:4567", token, true, nullptr },
        RequestCase { "InsecureRemoteWithFlag", "ws://rt.example.com", token, true, nullptr },
        RequestCase { "Https", "https://rt.example.com", token, false, nullptr },
        RequestCase { "NoScheme", "rt.example.com", token, false, nullptr },
        RequestCase { "NoHost", "wss:///v2", token, false, nullptr },
        RequestCase { "UserName", "wss://user@rt.example.com", token, false, nullptr },
        RequestCase { "UserAndPassword", "wss://user:secret@rt.example.com", token, false, nullptr },
        RequestCase { "EmptyToken", "wss://rt.example.com", QString(), false, nullptr },
        RequestCase {
            "TokenWithInnerSpace", "wss://rt.example.com", QStringLiteral("abc def"), false, nullptr },
        RequestCase {
            "TokenWithTrailingNewline", "wss://rt.example.com", QStringLiteral("abc\n"), false, nullptr },
        RequestCase { "TokenWithTab", "wss://rt.example.com", QStringLiteral("a\tb"), false, nullptr },
        RequestCase {
            "TokenWithIdeographicSpace", "wss://rt.example.com", QStringLiteral("a\u3000b"), false, nullptr },
        // Only RFC 6750 b64token characters go into the header.
        RequestCase { "TokenWithHeaderInjection", "wss://rt.example.com", QStringLiteral("a\r\nX-Evil: 1"),
            false, nullptr },
        RequestCase { "TokenWithQuote", "wss://rt.example.com", QStringLiteral("a\"b"), false, nullptr },
        RequestCase { "TokenWithComma", "wss://rt.example.com", QStringLiteral("a,b"), false, nullptr },
        RequestCase { "TokenWithColon", "wss://rt.example.com", QStringLiteral("a:b"), false, nullptr },
        RequestCase { "TokenWithNonAscii", "wss://rt.example.com", QStringLiteral("tök"), false, nullptr },
        RequestCase {
            "TokenWithZeroWidthSpace", "wss://rt.example.com", QStringLiteral("a\u200Bb"), false, nullptr },
        RequestCase {
            "TokenWithInnerPadding", "wss://rt.example.com", QStringLiteral("ab=cd"), false, nullptr },
        RequestCase { "TokenOfPaddingOnly", "wss://rt.example.com", QStringLiteral("=="), false, nullptr },
        RequestCase { "TokenWithTrailingPadding", "wss://rt.example.com", QStringLiteral("ab=="), false,
            "wss://rt.example.com/v2/realtime-dictations" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
