#include "Authentication/ServiceIdentifier.h"

#include "Support/Unicode.h"

namespace vantro {

bool isServiceIdentifier(QStringView text)
{
    static constexpr QStringView alphabet = u"0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    if (Unicode::utf8Length(text) != 32)
        return false;
    for (const QChar character : text) {
        // Every member of the alphabet is ASCII, so a surrogate half fails here too.
        if (!alphabet.contains(character))
            return false;
    }
    return true;
}

} // namespace vantro
