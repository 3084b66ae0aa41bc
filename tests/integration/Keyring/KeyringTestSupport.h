#pragma once

#include <QByteArray>

#undef signals
#include <libsecret/secret.h>

namespace vantro::test {

// Direct access to the session's keyring, for setting up and checking what a store did.

// Matches items on "service" and "account" alone, whatever schema wrote them.
const SecretSchema& anySecretSchema();
// The schema the credential store writes under.
const SecretSchema& credentialSecretSchema();

// How many items carry this service and account, locked ones included (their attributes
// stay readable while the keyring is locked); -1 after recording a failure.
int secretItemCount(const char* service, const char* account);

// Writes raw bytes as an item's secret under `schema`.
void storeRawSecret(
    const SecretSchema& schema, const char* service, const char* account, const QByteArray& data);

// Locks the default collection; unlocking it again needs a prompt.
void lockDefaultCollection();

// Drops libsecret's connection to the Secret Service, which follows the service's first owner:
// after the service has been restarted, the next call finds the new one.
void forgetSecretService();

} // namespace vantro::test
