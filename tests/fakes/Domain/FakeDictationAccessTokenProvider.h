#pragma once

#include "Domain/DictationAccessTokenProviding.h"

#include <exception>

namespace vantro::test {

// Answers accessToken() with a fixed token or a fixed error and counts the calls.
class FakeDictationAccessTokenProvider final : public DictationAccessTokenProviding {
public:
    QCoro::Task<QString> accessToken() override
    {
        ++accessTokenCalls;
        if (error)
            std::rethrow_exception(error);
        co_return QString(token); // a copy: QCoro moves from an lvalue it is given
    }

    QCoro::Task<QString> refreshAccessToken(QString) override
    {
        ++refreshCalls;
        co_return QString(token); // a copy: QCoro moves from an lvalue it is given
    }

    QString token = QStringLiteral("token-1");
    std::exception_ptr error;
    int accessTokenCalls = 0;
    int refreshCalls = 0;
};

} // namespace vantro::test
