/*
 * Scans the token once: a run of allowed characters, then a run of "=", and accepts it only if
 * that reaches the end.
 */
#include "Support/BearerTokenSyntax.h"

namespace vantro {
namespace {

bool isTokenCharacter(char16_t ch)
{
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')
        || ch == u'-' || ch == u'.' || ch == u'_' || ch == u'~' || ch == u'+' || ch == u'/';
}

} // namespace

bool BearerTokenSyntax::isValid(QStringView token)
{
    qsizetype index = 0;
    while (index < token.size() && isTokenCharacter(token[index].unicode()))
        ++index;
    // Padding needs something before it: "==" and an empty token both stop here.
    if (index == 0)
        return false;
    while (index < token.size() && token[index] == u'=')
        ++index;
    return index == token.size();
}

} // namespace vantro
