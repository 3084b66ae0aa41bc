#pragma once

#include "CustomAI/CustomAIDiagnosticError.h"

#include <exception>

namespace vantro {

// How custom-AI failures become the diagnostic triple the dictation engine records.
class CustomAIDiagnosticFailures {
public:
    CustomAIDiagnosticFailures() = delete;

    // Any failure to resolve the configuration: custom optimisation when a required
    // optimisation field is missing, custom speech recognition for everything else (store,
    // secret store, invalid configuration, a missing speech-recognition field); stage provider
    // configuration, code provider configuration invalid.
    static CustomAIDiagnosticError configurationFailure(std::exception_ptr error);

    // A failure of the speech-recognition call: configuration-, request- and response-like
    // provider errors become triples; HTTP statuses, network errors, cancellation and
    // anything else come back unchanged.
    static std::exception_ptr reportableASRFailure(std::exception_ptr error);
};

} // namespace vantro
