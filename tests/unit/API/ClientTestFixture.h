#pragma once

#include "API/Client.h"
#include "API/ClientError.h"
#include "support/EventLoop.h"
#include "API/FakeAPITransport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace vantro::testing_client {

// A client over the fake transport, at a base address with a path of its own.
class ClientTestFixture : public ::testing::Test {
protected:
    ClientTestFixture()
        : transport(std::make_shared<test::FakeAPITransport>())
        , client(QUrl(QStringLiteral("https://api.example.test/base")), APIClientConfiguration {}, transport)
    {
    }

    // Runs the call and returns the ClientError it throws; fails the test when it returns.
    template <typename T> ClientError expectClientError(QCoro::Task<T> task)
    {
        try {
            test::runUntilFinished(std::move(task));
        } catch (const ClientError& error) {
            return error;
        }
        ADD_FAILURE() << "the call returned instead of throwing a ClientError";
        return ClientError(QString(), ClientError::Code::transportFailed, std::nullopt, {}, {});
    }

    std::shared_ptr<test::FakeAPITransport> transport;
    Client client;
};

// A response with a JSON body and "Content-Type: application/json".
inline HttpResponse jsonResponse(int status, QByteArray body, HttpFields extraFields = {})
{
    HttpFields fields { { "Content-Type", "application/json" } };
    for (const auto& [name, value] : extraFields.fields())
        fields.append(name, value);
    return test::FakeAPITransport::response(status, fields, std::move(body));
}

} // namespace vantro::testing_client
