#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class ProductInstallReceiptErrorCode {
    missing, // there is no receipt file where one is looked for
    invalid, // a receipt exists but cannot be used
};

// Why no installation receipt could be read.
class ProductInstallReceiptError
    : public CodedError<ProductInstallReceiptError, ProductInstallReceiptErrorCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept;
};

} // namespace vantro
