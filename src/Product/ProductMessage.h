#pragma once

#include "Support/VantroLanguage.h"

#include <QString>

namespace vantro {

// A message of the product flow in both interface languages. The flow keeps both, so a screen
// shows the message in the language it shows now, also after a language switch that came
// after the message was set.
struct ProductMessage {
    QString chinese;
    QString english;

    QString text(VantroLanguage language) const { return vantroText(language, chinese, english); }

    friend bool operator==(const ProductMessage&, const ProductMessage&) = default;
};

} // namespace vantro
