/*
 * Checks a calibration service that hands out one fixed profile while naming the input device in
 * use. The service asks a shared device provider for the name, so a test changes what it reports
 * by assigning to the scripted device. Calls are run to completion one after another, so an
 * expectation sees the state left by the call before it: ready, required after an invalidation,
 * ready again after calibrating.
 */
#include "Product/ProductReadyMicrophoneCalibrationService.h"
#include "Audio/VantroInputDeviceError.h"
#include "Audio/VantroInputDeviceProviding.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;

class ScriptedInputDevice final : public VantroInputDeviceProviding {
public:
    VantroInputDeviceIdentity currentInputDevice() const override
    {
        // An empty optional plays a missing device. The service is expected to turn this error
        // into a phase without a name.
        if (!device)
            throw VantroInputDeviceError(VantroInputDeviceError::Code::unavailable);
        return *device;
    }
    std::optional<VantroInputDeviceIdentity> device;
};

// Has to equal the fixed profile's creation date. UTC keeps the comparison independent of the
// machine's time zone.
const QDateTime profileDate = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);

TEST(ProductReadyMicrophoneCalibrationServiceTest, ReadyAtStartRequiredAfterInvalidationReadyAfterCalibration)
{
    auto devices = std::make_shared<ScriptedInputDevice>();
    devices->device
        = VantroInputDeviceIdentity { QStringLiteral("alsa_input.usb"), QStringLiteral("USB Mic") };
    ProductReadyMicrophoneCalibrationService service(devices);

    EXPECT_EQ(runUntilFinished(service.status()),
        MicrophoneCalibrationPhase::ready(QStringLiteral("USB Mic"), profileDate));

    runUntilFinished(service.invalidateCurrentProfile());
    EXPECT_EQ(
        runUntilFinished(service.status()), MicrophoneCalibrationPhase::required(QStringLiteral("USB Mic")));
    // A second invalidation leaves the phase at required, so repeating the call does no harm.
    runUntilFinished(service.invalidateCurrentProfile());
    EXPECT_EQ(
        runUntilFinished(service.status()), MicrophoneCalibrationPhase::required(QStringLiteral("USB Mic")));

    std::vector<MicrophoneCalibrationPhase> progress;
    const VantroDistanceGateProfile profile
        = runUntilFinished(service.calibrate([&](MicrophoneCalibrationPhase phase) -> QCoro::Task<> {
              progress.push_back(phase);
              co_return;
          }));
    // Calibration reports a single phase, and that phase is already ready; no intermediate step
    // comes before it.
    EXPECT_EQ(progress,
        (std::vector { MicrophoneCalibrationPhase::ready(QStringLiteral("USB Mic"), profileDate) }));
    EXPECT_EQ(profile, ProductReadyMicrophoneCalibrationService::fixedProfile());
    EXPECT_EQ(runUntilFinished(service.status()),
        MicrophoneCalibrationPhase::ready(QStringLiteral("USB Mic"), profileDate));

    // Calibrating without an invalidation behaves the same.
    progress.clear();
    EXPECT_EQ(runUntilFinished(service.calibrate([&](MicrophoneCalibrationPhase phase) -> QCoro::Task<> {
        progress.push_back(phase);
        co_return;
    })),
        ProductReadyMicrophoneCalibrationService::fixedProfile());
    EXPECT_EQ(progress.size(), 1u);
}

TEST(ProductReadyMicrophoneCalibrationServiceTest, FixedProfileAndTheRealDeviceName)
{
    const VantroDistanceGateProfile& profile = ProductReadyMicrophoneCalibrationService::fixedProfile();
    EXPECT_EQ(profile.device.uid, QStringLiteral("product-ready-calibration"));
    EXPECT_EQ(profile.device.displayName, QStringLiteral("测试麦克风"));
    // Both thresholds lie between the quiet level of -50 and the speech level of -30, with hold 2
    // dB below open.
    EXPECT_EQ(profile.quietP95DBFS, -50.0);
    EXPECT_EQ(profile.speechP20DBFS, -30.0);
    EXPECT_EQ(profile.openThresholdDBFS, -34.0);
    EXPECT_EQ(profile.holdThresholdDBFS, -36.0);
    EXPECT_EQ(profile.createdAt, profileDate);
    EXPECT_EQ(profile.algorithmVersion, 1);

    // The phases follow the current input device, never the fixed profile's name; without
    // a device (or a provider) they name none, and the presentation says "current input".
    auto devices = std::make_shared<ScriptedInputDevice>();
    ProductReadyMicrophoneCalibrationService service(devices);
    EXPECT_EQ(runUntilFinished(service.status()), MicrophoneCalibrationPhase::ready(QString(), profileDate));
    // The same service picks up the new name on its next status() call, so the name is not fixed
    // at construction.
    devices->device = VantroInputDeviceIdentity { QStringLiteral("bt"), QStringLiteral("Headset") };
    EXPECT_EQ(runUntilFinished(service.status()),
        MicrophoneCalibrationPhase::ready(QStringLiteral("Headset"), profileDate));

    // Without a provider the ready or required state still changes, and the name stays empty.
    ProductReadyMicrophoneCalibrationService withoutProvider;
    runUntilFinished(withoutProvider.invalidateCurrentProfile());
    EXPECT_EQ(runUntilFinished(withoutProvider.status()), MicrophoneCalibrationPhase::required(QString()));
}

} // namespace
} // namespace vantro
