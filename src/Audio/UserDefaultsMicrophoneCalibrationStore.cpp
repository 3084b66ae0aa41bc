/*
 * Stores one calibration profile per input device as JSON in the user defaults. Reading, saving
 * and removing build the same key from the device's uid and take the same lock, which is released
 * before the coroutine returns.
 */
#include "Audio/UserDefaultsMicrophoneCalibrationStore.h"

namespace vantro {

UserDefaultsMicrophoneCalibrationStore::UserDefaultsMicrophoneCalibrationStore(UserDefaultsStoring& defaults)
    : m_defaults(defaults)
{
}

QString UserDefaultsMicrophoneCalibrationStore::storageKey(const VantroInputDeviceIdentity& device)
{
    // Hexadecimal turns any uid, with dots or non-ASCII letters too, into plain key characters:
    // "a.b" ends the key with 612e62.
    return keyPrefix + QString::number(formatVersion) + QLatin1Char('.')
        + QString::fromLatin1(device.uid.toUtf8().toHex());
}

QCoro::Task<std::optional<VantroDistanceGateProfile>> UserDefaultsMicrophoneCalibrationStore::profile(
    VantroInputDeviceIdentity device)
{
    std::optional<VantroDistanceGateProfile> answer;
    {
        std::lock_guard lock(m_lock);
        const UserDefaultsRead<QByteArray> stored = m_defaults.data(storageKey(device));
        if (stored) {
            answer = VantroDistanceGateProfile::fromJson(*stored);
            // The key alone does not prove that the content fits, so the decoded profile is
            // checked against the asking device.
            if (answer && !answer->isValid(device))
                answer.reset();
        }
    }
    co_return answer;
}

QCoro::Task<> UserDefaultsMicrophoneCalibrationStore::save(VantroDistanceGateProfile profile)
{
    const QByteArray encoded = profile.toJson();
    {
        std::lock_guard lock(m_lock);
        m_defaults.setData(storageKey(profile.device), encoded);
    }
    co_return;
}

QCoro::Task<> UserDefaultsMicrophoneCalibrationStore::removeProfile(VantroInputDeviceIdentity device)
{
    {
        std::lock_guard lock(m_lock);
        m_defaults.removeObject(storageKey(device));
    }
    co_return;
}

} // namespace vantro
