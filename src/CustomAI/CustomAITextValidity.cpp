/*
 * Runs both public checks through one helper; they differ only in whether a line feed inside the
 * text is accepted.
 */
#include "CustomAI/CustomAITextValidity.h"

#include "Support/Unicode.h"

namespace vantro {

namespace {

bool isValid(QStringView text, qsizetype maximumBytes, bool allowLineFeed)
{
    if (text.isEmpty() || Unicode::trimmedWhitespaceAndNewlines(text) != text)
        return false;
    // The limit counts UTF-8 bytes, not UTF-16 units, so "é" uses two.
    if (Unicode::utf8Length(text) > maximumBytes)
        return false;
    // The unary plus turns each lambda into a plain function pointer, giving both branches one
    // type.
    const auto refused = allowLineFeed
        ? +[](char32_t scalar) { return scalar != U'\n' && Unicode::isControlOrFormat(scalar); }
        : +[](char32_t scalar) { return Unicode::isControlOrFormat(scalar); };
    return !Unicode::containsScalar(text, refused);
}

} // namespace

bool CustomAITextValidity::isValidValue(QStringView value, qsizetype maximumBytes)
{
    return isValid(value, maximumBytes, false);
}

bool CustomAITextValidity::isValidText(QStringView text, qsizetype maximumBytes)
{
    return isValid(text, maximumBytes, true);
}

} // namespace vantro
