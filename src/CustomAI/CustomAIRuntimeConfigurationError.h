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
    : public CodedError<CustomAIRuntimeConfigurationError, CustomAIRuntimeConfigurationErrorCode,
          std::optional<CustomAIMissingField>> {
public:
    explicit CustomAIRuntimeConfigurationError(Code code) noexcept
        : CodedError(code)
    {
    }
    static const char* describe(Code code) noexcept;

    static CustomAIRuntimeConfigurationError missingRequiredField(CustomAIMissingField field) noexcept
    {
        return CustomAIRuntimeConfigurationError(Code::missingRequiredField, std::move(field));
    }

    // Set for missingRequiredField only.
    const std::optional<CustomAIMissingField>& missingField() const noexcept { return detail(); }

private:
    CustomAIRuntimeConfigurationError(Code code, CustomAIMissingField field) noexcept
        : CodedError(code, std::move(field))
    {
    }
};

} // namespace vantro
