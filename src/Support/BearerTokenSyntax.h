#pragma once

#include <QStringView>

namespace vantro {

// The form a bearer token must have before it goes into an "Authorization" header:
// RFC 6750's b64token, one or more of A-Z a-z 0-9 "-" "." "_" "~" "+" "/", then any number
// of "=". Anything else (white space, line breaks, quotes, commas, non-ASCII) could change
// what the header says, so such a token is never sent.
class BearerTokenSyntax {
public:
    BearerTokenSyntax() = delete;

    static bool isValid(QStringView token);
};

} // namespace vantro
