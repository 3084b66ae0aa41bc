/*
 * Rethrows the failure of a settings test and picks a category from the type of exception that
 * comes out. A provider error is sorted further by its code, and an HTTP status error by its
 * number. A null pointer or an unrecognised exception ends as incompatibleResponse.
 */
#include "CustomAI/CustomAITestFailureClassification.h"

#include "API/NetworkTransportError.h"
#include "Audio/AudioCaptureError.h"
#include "CustomAI/CustomAIPipelineError.h"
#include "CustomAI/CustomAIProviderError.h"

namespace vantro {

namespace {

CustomAITestFailureCategory categorizeStatus(int status)
{
    using Category = CustomAITestFailureCategory;
    if (status == 403 || status == 404)
        return Category::permissionOrModel;
    if (status == 401)
        return Category::authentication;
    // 401, 403, 404 and 429 have to be tested ahead of the 4xx range, which contains them; 400 or
    // 422 falls through to the range.
    if (status == 429)
        return Category::rateLimit;
    if (status >= 400 && status <= 499)
        return Category::invalidRequest;
    // Statuses outside 400 to 499 land here, such as 500, and also the 0 that stands for an absent
    // status.
    return Category::network;
}

CustomAITestFailureCategory categorizeProvider(const CustomAIProviderError& failure)
{
    using Category = CustomAITestFailureCategory;
    using Code = CustomAIProviderError::Code;
    switch (failure.code()) {
    case Code::httpStatus:
        return categorizeStatus(failure.httpStatus().value_or(0));
    case Code::invalidConfiguration:
    case Code::unsupportedProvider:
    case Code::unapprovedEndpoint:
        return Category::permissionOrModel;
    case Code::invalidRequest:
        return Category::invalidRequest;
    case Code::unusableAudio:
        return Category::audioSample;
    case Code::invalidResponse:
    case Code::responseTooLarge:
        return Category::incompatibleResponse;
    }
    // Reached only if the code holds a value outside the enumerators handled above.
    return Category::incompatibleResponse;
}

} // namespace

CustomAITestFailureCategory CustomAITestFailureClassification::categorize(std::exception_ptr error)
{
    using Category = CustomAITestFailureCategory;
    if (!error)
        return Category::incompatibleResponse;
    try {
        std::rethrow_exception(error);
    } catch (const AudioCaptureError&) {
        return Category::microphone;
    } catch (const CustomAIPipelineError& failure) {
        // Audio that the pipeline refuses, such as an empty recording, is reported as a microphone
        // problem.
        return failure.code() == CustomAIPipelineError::Code::invalidAudio ? Category::microphone
                                                                           : Category::incompatibleResponse;
    } catch (const NetworkTransportError&) {
        return Category::network;
    } catch (const CustomAIProviderError& failure) {
        return categorizeProvider(failure);
    } catch (...) {
        return Category::incompatibleResponse;
    }
}

} // namespace vantro
