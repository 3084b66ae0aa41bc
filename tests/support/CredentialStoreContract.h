#pragma once

#include "Authentication/CredentialStoring.h"

namespace vantro::test {

// What every credential store must do, run against a fake and against the real Secret
// Service alike. Each check starts from and leaves behind an empty store.
class CredentialStoreContract {
public:
    static StoredRefreshCredential first();
    static StoredRefreshCredential second();

    // load() on an empty store is none; delete on an empty store succeeds.
    static void emptyStoreLoadsNothingAndDeletesQuietly(CredentialStoring& store);
    // replace twice, load gives the second; the phone's absence survives the round trip.
    static void replaceOverwritesAndRoundTrips(CredentialStoring& store);
    // Operations called back to back without waiting take effect in the order called.
    static void operationsTakeEffectInCallOrder(CredentialStoring& store);
};

} // namespace vantro::test
