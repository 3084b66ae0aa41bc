#pragma once

#include <QCoro/QCoroTask>

namespace vantro {

// What a new installation clears: the stored sign-in credential and the preferences.
class ProductLocalStateResetting {
public:
    virtual ~ProductLocalStateResetting() = default;

    virtual QCoro::Task<> deleteStoredCredential() = 0;
    virtual QCoro::Task<> resetPreferences() = 0;
};

} // namespace vantro
