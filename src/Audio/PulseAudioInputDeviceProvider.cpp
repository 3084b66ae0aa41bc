/*
 * Identifies the current default audio source through three injected readers: the first yields a
 * number, and the other two look up texts by that number. The monitor-based constructor supplies
 * readers that share ownership of the monitor and take a new snapshot on each call. A read that
 * throws and a read that returns unusable values end in different error codes.
 */
#include "Audio/PulseAudioInputDeviceProvider.h"

#include "Audio/VantroInputDeviceError.h"
#include "Platform/Audio/DefaultAudioSourceMonitor.h"

namespace vantro {

namespace {

// The default source as one consistent snapshot; a change between two reads shows as a
// mismatching number and counts as a failed read.
DefaultAudioSource snapshotFor(const DefaultAudioSourceMonitor& monitor, std::uint32_t deviceID)
{
    const auto source = monitor.currentDefaultSource();
    // The empty check must come first, since the index is read through `source`.
    if (!source || source->index != deviceID)
        throw VantroInputDeviceError(VantroInputDeviceError::Code::unavailable);
    return *source;
}

} // namespace

PulseAudioInputDeviceProvider::PulseAudioInputDeviceProvider(
    DeviceIDReader readDefaultDeviceID, TextReader readUID, TextReader readDisplayName)
    : m_readDefaultDeviceID(std::move(readDefaultDeviceID))
    , m_readUID(std::move(readUID))
    , m_readDisplayName(std::move(readDisplayName))
{
}

PulseAudioInputDeviceProvider::PulseAudioInputDeviceProvider(std::shared_ptr<const DefaultAudioSourceMonitor> monitor)
    : PulseAudioInputDeviceProvider(
        [monitor] {
            const auto source = monitor->currentDefaultSource();
            if (!source)
                throw VantroInputDeviceError(VantroInputDeviceError::Code::unavailable);
            return source->index;
        },
        [monitor](std::uint32_t deviceID) { return snapshotFor(*monitor, deviceID).name; },
        [monitor](std::uint32_t deviceID) { return snapshotFor(*monitor, deviceID).description; })
{
}

VantroInputDeviceIdentity PulseAudioInputDeviceProvider::currentInputDevice() const
{
    std::uint32_t deviceID = noDevice;
    QString uid;
    QString displayName;
    try {
        deviceID = m_readDefaultDeviceID();
        uid = m_readUID(deviceID);
        displayName = m_readDisplayName(deviceID);
    } catch (...) {
        throw VantroInputDeviceError(VantroInputDeviceError::Code::unavailable);
    }
    // Trimming precedes the check below, so a name of three spaces becomes empty and is rejected.
    uid = uid.trimmed();
    displayName = displayName.trimmed();
    // `noDevice` is tested only after both text readers have run with it; if one throws, the
    // caller gets `unavailable` instead.
    if (deviceID == noDevice || uid.isEmpty() || displayName.isEmpty())
        throw VantroInputDeviceError(VantroInputDeviceError::Code::invalidIdentity);
    return { uid, displayName };
}

} // namespace vantro
