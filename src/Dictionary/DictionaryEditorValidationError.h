#pragma once

namespace vantro {

// Why the entry editor refused its terms. The editor checks them in a fixed order and names
// the first failure; the declaration order below is not that order.
enum class DictionaryEditorValidationError {
    wrongEmpty,
    correctEmpty,
    valuesEqual,
    fieldTooLong,
    duplicateWrong,
    invalidLineBreak,
};

} // namespace vantro
