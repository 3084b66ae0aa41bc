#pragma once

#include "Domain/DictationAccessTokenProviding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>

namespace vantro::billing_test {

inline constexpr auto orderID = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr auto otherOrderID = "ZYXWVTSRQPNMKJHGFEDCBA9876543210";

// Valid JSON bodies of the billing answers.
QByteArray offerBody();
QByteArray statusBody();
QByteArray orderBody(const char* id = orderID, const char* state = "pending");
QByteArray errorBody(const char* code, const char* message = "x");
QByteArray throttledBody();

// Hands out "token-1", "token-2", ... (one more for every refresh) or the errors set.
class ScriptedTokenProvider final : public DictationAccessTokenProviding {
public:
    QCoro::Task<QString> accessToken() override;
    QCoro::Task<QString> refreshAccessToken(QString rejectedToken) override;

    QString current = QStringLiteral("token-1");
    std::exception_ptr accessError;
    std::exception_ptr refreshError;
    int accessCalls = 0;
    QList<QString> rejected;
};

} // namespace vantro::billing_test
