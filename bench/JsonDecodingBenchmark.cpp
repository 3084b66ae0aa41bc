// The strict reader against Qt's lenient parser on two typical API answers: an order as the
// billing service returns it and the body of a successful sign-in. Each answer is read three
// ways: parsed by QJsonDocument::fromJson (the yardstick), parsed by the strict reader alone,
// and parsed and decoded into its schema value. The goal is a strict read and decode within
// twice the yardstick.
#include "API/APIClientConfiguration.h"
#include "API/Generated/Components/Schemas/AuthenticationSuccess.h"
#include "API/Generated/Components/Schemas/BillingOrder.h"
#include "Support/JsonReader.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <limits>

namespace {

using namespace vantro;

const QByteArray billingOrderBody = R"({
  "amountFen" : 990,
  "codeUrl" : "weixin:\/\/wxpay\/bizpayurl?pr=Qw3rTy7",
  "createdAt" : "2026-12-14T08:15:30.125Z",
  "currency" : "CNY",
  "expiresAt" : "2026-12-14T08:30:30.125Z",
  "orderId" : "ord_01JF8X2M3N4P5Q6R7S8T9V0W1X",
  "serverTime" : "2026-12-14T08:15:31.002Z",
  "status" : "pending"
})";

const QByteArray authenticationSuccessBody = R"({
  "account" : {
    "loggedIn" : true,
    "maskedPhone" : "138****8000"
  },
  "accountCreated" : false,
  "session" : {
    "access" : {
      "accessExpiresInSeconds" : 900,
      "accessToken" : "eyJhbGciOiJFZERTQSJ9.eyJzdWIiOiJhY2NfMDFKRjhYMk0iLCJleHAiOjE3MzQxNjQ1MzB9.c2lnbmF0dXJlLWJ5dGVzLWhlcmU",
      "deviceId" : "dev_01JF8X2M3N4P5Q6R7S8T9V0W1X",
      "sessionId" : "ses_01JF8X2M3N4P5Q6R7S8T9V0W1Y"
    },
    "refresh" : {
      "refreshSlidingExpiresInSeconds" : 2592000,
      "refreshToken" : "rt_9c1f0b6e4d2a48a7b3e5f7091d2c4e6a8b0c2d4e6f8a0b2c4d6e8f0a2b4c6d8e"
    }
  }
})";

void fromJson(benchmark::State& state, const QByteArray& body)
{
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(document);
    }
}

void strictRead(benchmark::State& state, const QByteArray& body)
{
    const JsonDecodingOptions options = APIClientConfiguration {}.decodingOptions();
    for (auto _ : state) {
        JsonDecoder root = JsonReader::read(body, std::numeric_limits<qsizetype>::max(), options);
        benchmark::DoNotOptimize(root);
    }
}

template <typename Schema> void strictReadAndDecode(benchmark::State& state, const QByteArray& body)
{
    const JsonDecodingOptions options = APIClientConfiguration {}.decodingOptions();
    for (auto _ : state) {
        Schema value = Schema::decode(JsonReader::read(body, std::numeric_limits<qsizetype>::max(), options));
        benchmark::DoNotOptimize(value);
    }
}

void BM_BillingOrder_FromJson(benchmark::State& state)
{
    fromJson(state, billingOrderBody);
}
void BM_BillingOrder_StrictRead(benchmark::State& state)
{
    strictRead(state, billingOrderBody);
}
void BM_BillingOrder_StrictReadAndDecode(benchmark::State& state)
{
    strictReadAndDecode<Components::Schemas::BillingOrder>(state, billingOrderBody);
}
void BM_AuthenticationSuccess_FromJson(benchmark::State& state)
{
    fromJson(state, authenticationSuccessBody);
}
void BM_AuthenticationSuccess_StrictRead(benchmark::State& state)
{
    strictRead(state, authenticationSuccessBody);
}
void BM_AuthenticationSuccess_StrictReadAndDecode(benchmark::State& state)
{
    strictReadAndDecode<Components::Schemas::AuthenticationSuccess>(state, authenticationSuccessBody);
}

BENCHMARK(BM_BillingOrder_FromJson);
BENCHMARK(BM_BillingOrder_StrictRead);
BENCHMARK(BM_BillingOrder_StrictReadAndDecode);
BENCHMARK(BM_AuthenticationSuccess_FromJson);
BENCHMARK(BM_AuthenticationSuccess_StrictRead);
BENCHMARK(BM_AuthenticationSuccess_StrictReadAndDecode);

} // namespace

BENCHMARK_MAIN();
