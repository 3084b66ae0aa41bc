#pragma once

#include <QString>

#include <optional>

namespace vantro {

// Decides whether a payment link may be shown as a QR code: a "weixin://" link that is an
// RFC 3986 URI (ASCII only, one "#" at most, brackets only around an IP literal host), with
// a host, no user or password, valid percent escapes, no white space or control characters,
// at most 2048 UTF-8 bytes, and, when it has a query, at least one item with a name and a
// value.
// Nothing is trimmed: a caller that wants white space at the ends ignored trims first.
class BillingPaymentCredential {
public:
    BillingPaymentCredential() = delete;

    static bool isValidCodeURL(const std::optional<QString>& codeURL);

private:
    static bool hasValidPercentEncoding(const QString& value);
};

} // namespace vantro
