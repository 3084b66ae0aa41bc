#pragma once

#include "CustomAI/CustomAIFieldID.h"
#include "CustomAI/CustomAIServiceCategory.h"
#include "Support/CodedError.h"

#include <QString>

#include <optional>

namespace vantro {

enum class CustomAIRuntimeConfigurationErrorCode {
    // A required field of a selected provider has no valid value.
    missingRequiredField,
    // The document cannot be used: not catalog-valid after migration, or enabled without both
    // selections, their profiles or their offered providers.
    invalidConfiguration,
};

// Which field a missingRequiredField failure is about. Names the field, never its value.
struct CustomAIMissingField {
    CustomAIServiceCategory category;
    QString providerID;
    CustomAIFieldID fieldID;

    friend bool operator==(const CustomAIMissingField&, const CustomAIMissingField&) = default;
};

// Why the resolver could not turn the stored configuration into a runtime configuration.
class CustomAIRuntimeConfigurationError
    : public CodedError<CustomAIRuntimeConfigurationError, CustomAIRuntimeConfigurationErrorCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept;

    static CustomAIRuntimeConfigurationError missingRequiredField(CustomAIMissingField field)
    {
        CustomAIRuntimeConfigurationError error(Code::missingRequiredField);
        error.m_missingField = std::move(field);
        return error;
    }

    // Set for missingRequiredField only.
    const std::optional<CustomAIMissingField>& missingField() const noexcept { return m_missingField; }

private:
    std::optional<CustomAIMissingField> m_missingField;
};

} // namespace vantro
