#pragma once

#include "Permissions/VoiceTestCompletionStoring.h"
#include "Platform/Defaults/UserDefaultsBooleanPreference.h"

#include <QString>

namespace vantro {

class UserDefaultsStoring;

// The voice-test mark as a Boolean under one user-defaults key; an absent value (or one of
// another type) reads as not completed.
class UserDefaultsVoiceTestCompletionStore final : public VoiceTestCompletionStoring {
public:
    static inline const QString defaultKey = QStringLiteral("com.halvorane.product.voice-test-completed");

    explicit UserDefaultsVoiceTestCompletionStore(
        UserDefaultsStoring& userDefaults, QString key = defaultKey);

    bool isCompleted() const override;
    // Stores true and reads it back; when the read-back fails the earlier value (or its
    // absence) is put back and the answer is false.
    bool markCompleted() override;

private:
    UserDefaultsBooleanPreference m_mark;
};

} // namespace vantro
