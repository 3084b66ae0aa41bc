/*
 * Translates captured exceptions into diagnostic triples by rethrowing them and catching by type.
 * Both functions need a non-null pointer, because std::rethrow_exception has undefined behaviour
 * on null. The configuration side gives a triple for whatever it is handed, while the
 * speech-recognition side returns the original pointer when it has no triple.
 */
#include "CustomAI/CustomAIDiagnosticFailures.h"

#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIRuntimeConfigurationError.h"

namespace vantro {

CustomAIDiagnosticError CustomAIDiagnosticFailures::configurationFailure(std::exception_ptr error)
{
    // This category stands unless a missing optimization field replaces it below; the empty
    // catch-all swallows other exceptions so that the return is still reached.
    DiagnosticCategory category = DiagnosticCategory::customASR;
    try {
        std::rethrow_exception(error);
    } catch (const CustomAIRuntimeConfigurationError& failure) {
        if (failure.missingField()
            && failure.missingField()->category == CustomAIServiceCategory::optimization)
            category = DiagnosticCategory::customOptimization;
    } catch (...) {
    }
    return { category, DiagnosticStage::providerConfiguration, DiagnosticCode::providerConfigurationInvalid };
}

std::exception_ptr CustomAIDiagnosticFailures::reportableASRFailure(std::exception_ptr error)
{
    using Code = CustomAIProviderError::Code;
    auto triple = [](DiagnosticStage stage, DiagnosticCode code) {
        return std::make_exception_ptr(CustomAIDiagnosticError(DiagnosticCategory::customASR, stage, code));
    };
    try {
        std::rethrow_exception(error);
    } catch (const CustomAIProviderError& failure) {
        switch (failure.code()) {
        case Code::invalidConfiguration:
        case Code::unsupportedProvider:
        case Code::unapprovedEndpoint:
            return triple(
                DiagnosticStage::providerConfiguration, DiagnosticCode::providerConfigurationInvalid);
        case Code::invalidRequest:
            return triple(DiagnosticStage::providerRequest, DiagnosticCode::internalError);
        // The stage matches invalidRequest, but the code blames the exchange with the provider
        // instead of an internal error.
        case Code::unusableAudio:
            return triple(DiagnosticStage::providerRequest, DiagnosticCode::providerProtocolViolation);
        case Code::invalidResponse:
        case Code::responseTooLarge:
            return triple(DiagnosticStage::providerResponse, DiagnosticCode::providerProtocolViolation);
        // The same pointer goes back, so the caller can still catch the CustomAIProviderError
        // itself.
        case Code::httpStatus:
            return error;
        }
        return error;
    } catch (...) {
        return error;
    }
}

} // namespace vantro
