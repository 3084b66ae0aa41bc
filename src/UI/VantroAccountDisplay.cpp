#include "UI/VantroAccountDisplay.h"

#include "Authentication/MainlandPhone.h"

namespace vantro {

QString VantroAccountDisplay::maskedPhone(const QString& phone)
{
    // A number the sign-in form would accept is masked the way the account shows it.
    if (const std::optional<MainlandPhone> parsed = MainlandPhone::parse(phone))
        return parsed->maskedDisplayPhone();
    const QString chinaPrefix = QStringLiteral("+86");
    const QString text = phone.trimmed();
    if (text.startsWith(chinaPrefix))
        return text.mid(chinaPrefix.size()).trimmed();
    return text;
}

} // namespace vantro
