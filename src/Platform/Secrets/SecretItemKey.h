#pragma once

#include <QString>

namespace vantro {

// What finds one item of the secret store: the two attributes "service" and "account".
struct SecretItemKey {
    QString service;
    QString account;

    friend bool operator==(const SecretItemKey&, const SecretItemKey&) = default;
};

} // namespace vantro
