// How custom-AI failures become diagnostic triples: configuration failures for the router,
// speech-recognition failures for the client.
#include "CustomAI/CustomAIDiagnosticFailures.h"
#include "API/NetworkTransportError.h"
#include "CustomAI/CustomAIConfigurationStoreError.h"
#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIRuntimeConfigurationError.h"
#include "CustomAI/CustomAISecretStoreError.h"
#include "Support/CancellationError.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using Category = DiagnosticCategory;
using Stage = DiagnosticStage;
using DCode = DiagnosticCode;
using ProviderCode = CustomAIProviderError::Code;

// Hands captured exceptions to the two mappings and compares what comes back.
// configurationFailure() gives a diagnostic triple for each error tried here, even an unrelated
// one. reportableASRFailure() returns an exception pointer instead, which holds either a triple or
// the very error that was passed in, so its result has to be rethrown to be examined.
TEST(CustomAIDiagnosticFailuresTest, ConfigurationFailures)
{
    // The two expected triples share stage and code and differ in category alone, so each case
    // really asks which service gets the blame.
    const CustomAIDiagnosticError asr(
        Category::customASR, Stage::providerConfiguration, DCode::providerConfigurationInvalid);
    const CustomAIDiagnosticError optimization(
        Category::customOptimization, Stage::providerConfiguration, DCode::providerConfigurationInvalid);
    struct Case {
        const char* name;
        std::exception_ptr error;
        CustomAIDiagnosticError expected;
    };
    // Chat is blamed only when a missing field's reference names the optimization category. The
    // other errors here do not say which service they concern, and they are reported under speech,
    // down to the plain runtime_error.
    const std::vector<Case> cases {
        { "missing optimisation field",
            std::make_exception_ptr(CustomAIRuntimeConfigurationError::missingRequiredField(
                { CustomAIServiceCategory::optimization, "kimi", CustomAIFieldID::apiKey })),
            optimization },
        { "missing speech field",
            std::make_exception_ptr(CustomAIRuntimeConfigurationError::missingRequiredField(
                { CustomAIServiceCategory::asr, "volcengine", CustomAIFieldID::apiKey })),
            asr },
        { "invalid configuration",
            std::make_exception_ptr(CustomAIRuntimeConfigurationError(
                CustomAIRuntimeConfigurationError::Code::invalidConfiguration)),
            asr },
        { "store error",
            std::make_exception_ptr(
                CustomAIConfigurationStoreError(CustomAIConfigurationStoreError::Code::invalidConfiguration)),
            asr },
        { "keyring error",
            std::make_exception_ptr(CustomAISecretStoreError(CustomAISecretStoreError::Code::locked)), asr },
        { "anything else", std::make_exception_ptr(std::runtime_error("x")), asr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomAIDiagnosticFailures::configurationFailure(c.error), c.expected);
    }
}

TEST(CustomAIDiagnosticFailuresTest, SpeechRecognitionFailures)
{
    auto triple
        = [](Stage stage, DCode code) { return CustomAIDiagnosticError(Category::customASR, stage, code); };
    struct Case {
        ProviderCode code;
        std::optional<CustomAIDiagnosticError> expected; // none: passed on unchanged
    };
    // The stage follows the point of failure: setup, request or response. Two errors can share a
    // stage and differ in code, as invalidRequest gives internalError and unusableAudio gives
    // providerProtocolViolation. An HTTP status is passed on because a triple has no place for the
    // number.
    const std::vector<Case> cases {
        { ProviderCode::invalidConfiguration,
            triple(Stage::providerConfiguration, DCode::providerConfigurationInvalid) },
        { ProviderCode::unsupportedProvider,
            triple(Stage::providerConfiguration, DCode::providerConfigurationInvalid) },
        { ProviderCode::unapprovedEndpoint,
            triple(Stage::providerConfiguration, DCode::providerConfigurationInvalid) },
        { ProviderCode::invalidRequest, triple(Stage::providerRequest, DCode::internalError) },
        { ProviderCode::unusableAudio, triple(Stage::providerRequest, DCode::providerProtocolViolation) },
        { ProviderCode::invalidResponse, triple(Stage::providerResponse, DCode::providerProtocolViolation) },
        { ProviderCode::responseTooLarge, triple(Stage::providerResponse, DCode::providerProtocolViolation) },
        { ProviderCode::httpStatus, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CustomAIProviderError::describe(c.code));
        // The status error is built with a number, 429, so that the check below can tell that it
        // arrived intact.
        const auto error = c.code == ProviderCode::httpStatus ? CustomAIProviderError::withHTTPStatus(429)
                                                              : CustomAIProviderError(c.code);
        const std::exception_ptr mapped
            = CustomAIDiagnosticFailures::reportableASRFailure(std::make_exception_ptr(error));
        // An exception pointer cannot be inspected directly, so the handler that catches it shows
        // which kind came back. An error of a third type would leave the loop and fail the test.
        try {
            std::rethrow_exception(mapped);
        } catch (const CustomAIDiagnosticError& triple) {
            // ASSERT ends the test here if no triple was expected, before the empty optional is
            // dereferenced.
            ASSERT_TRUE(c.expected);
            EXPECT_EQ(triple, *c.expected);
        } catch (const CustomAIProviderError& unchanged) {
            EXPECT_FALSE(c.expected);
            EXPECT_EQ(unchanged.httpStatus(), 429);
        }
    }
    const auto network = std::make_exception_ptr(
        NetworkTransportError(NetworkTransportError::Code::timedOut, QNetworkReply::TimeoutError));
    // Comparing the pointers asks for the same exception object, so even an equal copy would not
    // pass.
    EXPECT_EQ(CustomAIDiagnosticFailures::reportableASRFailure(network), network);
    // Cancellation has to stay recognisable to callers, so it must not turn into a provider
    // failure.
    const auto cancelled = std::make_exception_ptr(CancellationError());
    EXPECT_EQ(CustomAIDiagnosticFailures::reportableASRFailure(cancelled), cancelled);
}

} // namespace
} // namespace vantro
