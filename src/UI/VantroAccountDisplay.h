#pragma once

#include <QString>

namespace vantro {

// The one formatting rule for showing the signed-in phone number.
class VantroAccountDisplay {
public:
    VantroAccountDisplay() = delete;

    // A mainland-China mobile number (plain, with "+86", with white space or "-", "(", ")"
    // separators) is shown as its first three digits, "****" and its last four; anything else is
    // shown trimmed, without a leading "+86". Never fails; pure.
    static QString maskedPhone(const QString& phone);
};

} // namespace vantro
