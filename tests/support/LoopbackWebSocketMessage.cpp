/*
 * Prints a message readably: text in quotes, binary data as hex bytes separated by spaces.
 */
#include "support/LoopbackWebSocketMessage.h"

#include <ostream>

namespace vantro {

void PrintTo(const LoopbackWebSocketMessage& message, std::ostream* out)
{
    if (message.isText())
        *out << "text \"" << message.text.toStdString() << '"';
    else
        *out << "binary " << message.data.toHex(' ').toStdString();
}

} // namespace vantro
