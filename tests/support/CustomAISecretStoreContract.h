#pragma once

#include "CustomAI/CustomAISecretStoring.h"

#include <functional>

namespace vantro::test {

// What the custom-AI secret store must do, run against the fake Secret Service and the real
// one alike. `rawItem` writes bytes straight into the backing store under the item's
// service and account (to plant what another program might have left there); `itemCount`
// counts the items with that account. Each check starts from and leaves behind an empty
// store for the accounts it uses.
struct CustomAISecretStoreBacking {
    std::function<void(const QString& account, const QByteArray& bytes)> rawItem;
    std::function<int(const QString& account)> itemCount;
};

class CustomAISecretStoreContract {
public:
    // Absent items load as none; removing one succeeds.
    static void absentItemsLoadAsNoneAndRemoveQuietly(
        CustomAISecretStoring& store, const CustomAISecretStoreBacking& backing);
    // Replace adds, replaces in place (one item per reference), and each reference is its own item.
    static void replaceRoundTripsOneItemPerReference(
        CustomAISecretStoring& store, const CustomAISecretStoreBacking& backing);
    // Values failing the value test, or holding U+FFFD, are refused with -50 and leave the
    // item alone; items holding such a value (or bytes that are not UTF-8) fail to load with
    // -26275; the 16,384-byte bound holds both ways.
    static void valueTestHoldsBothWays(
        CustomAISecretStoring& store, const CustomAISecretStoreBacking& backing);
};

} // namespace vantro::test
