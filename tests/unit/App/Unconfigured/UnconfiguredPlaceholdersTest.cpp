#include "Billing/BillingOrderID.h"
#include "Billing/BillingServiceError.h"
#include "Diagnostics/DiagnosticIncidentRecording.h"
#include "App/Unconfigured/DisabledDiagnosticIncidentRecorder.h"
#include "App/Unconfigured/PassthroughDictionaryTextReplacer.h"
#include "App/Unconfigured/UnavailableBillingService.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantro {
namespace {

using test::runUntilFinished;

constexpr auto validID = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

const DiagnosticIncident streamFailure {
    DiagnosticCategory::dictation,
    QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}")),
    DiagnosticStage::streamFinish,
    DiagnosticCode::protocolViolation,
};

TEST(UnavailableBillingServiceTest, EveryCallFailsAsContractUnavailable)
{
    UnavailableBillingService service;
    // The result of make is dereferenced unchecked, so the constant above has to remain an ID that
    // it accepts.
    const BillingOrderID id = *BillingOrderID::make(QString::fromLatin1(validID));
    // The calls return tasks of different types; wrapping each in a void function lets one loop
    // run them all. The lambdas refer to the local service and ID, so they must not outlive this
    // test.
    const QList<std::pair<const char*, std::function<void()>>> calls {
        { "fetchOffer", [&] { test::runUntilFinished(service.fetchOffer()); } },
        { "fetchStatus", [&] { test::runUntilFinished(service.fetchStatus()); } },
        { "createOrder", [&] { test::runUntilFinished(service.createOrder(QStringLiteral("k"))); } },
        { "fetchOrder", [&] { test::runUntilFinished(service.fetchOrder(id)); } },
        { "fetchCurrentOrder", [&] { test::runUntilFinished(service.fetchCurrentOrder()); } },
        { "recoverOrder", [&] { test::runUntilFinished(service.recoverOrder(id, QStringLiteral("k"))); } },
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        try {
            call();
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining calls are still tried.
            ADD_FAILURE() << "the call returned";
        } catch (const BillingServiceError& error) {
            EXPECT_EQ(error.code(), BillingServiceError::Code::contractUnavailable);
        }
    }
}

TEST(DisabledDiagnosticIncidentRecorderTest, IsOneSharedInstanceThatTakesEveryForm)
{
    DisabledDiagnosticIncidentRecorder& recorder = DisabledDiagnosticIncidentRecorder::shared();
    EXPECT_EQ(&recorder, &DisabledDiagnosticIncidentRecorder::shared());
    // Calls go through the interface, as a caller's would. There is nothing to compare afterwards:
    // the test passes if all three forms return.
    DiagnosticIncidentRecording& recording = recorder;
    recording.record(streamFailure);
    recording.record(streamFailure, QDateTime::currentDateTimeUtc());
    recording.record(streamFailure, QDateTime::currentDateTimeUtc(), 1, 200);
}

TEST(PassthroughDictionaryTextReplacerTest, ReturnsEveryTextUnchanged)
{
    PassthroughDictionaryTextReplacer replacer;
    // A null string, non-ASCII text, and outer spaces with a newline, which a trimming replacer
    // would lose. QString compares null and empty as equal, so the first case does not tell them
    // apart.
    for (const QString& text : { QString(), QStringLiteral("因该"), QStringLiteral("  spaced\n") }) {
        EXPECT_EQ(runUntilFinished(replacer.replaceFinalText(text)), text);
    }
}

} // namespace
} // namespace vantro
