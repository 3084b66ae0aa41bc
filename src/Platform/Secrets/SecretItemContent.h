#pragma once

#include <QByteArray>
#include <QString>

namespace vantro {

// What replace() writes into an item besides its key.
struct SecretItemContent {
    // The name keyring managers show for the item.
    QString label;
    // The MIME type of the secret, kept with it ("application/json", "text/plain").
    QByteArray contentType;
    QByteArray secret;

    friend bool operator==(const SecretItemContent&, const SecretItemContent&) = default;
};

} // namespace vantro
