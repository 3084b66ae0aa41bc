/*
 * Maps each calibration failure code to a fixed pair of texts, Chinese first and English second.
 * It keeps no state, so the same code gives the same message whenever it is asked.
 */
#include "Product/MicrophoneCalibrationMessage.h"

namespace vantro {

ProductMessage MicrophoneCalibrationMessage::forFailure(MicrophoneCalibrationFailure::Code code)
{
    using Code = MicrophoneCalibrationFailure::Code;
    // The switch has no default, so a compiler that checks enum coverage can point here when a
    // code is added.
    switch (code) {
    case Code::inputDeviceUnavailable:
        return { QStringLiteral("当前输入设备不可用，请检查系统声音设置"),
            QStringLiteral("The current input device is unavailable. Please check your sound settings.") };
    case Code::inputDeviceChanged:
        return { QStringLiteral("输入设备已变化，请确认设备后重新校准"),
            QStringLiteral("The input device changed. Please check it and calibrate again.") };
    case Code::invalidPCM:
        return { QStringLiteral("麦克风音频格式不可用，请重新选择输入设备"),
            QStringLiteral(
                "The microphone's audio format can't be used. Please choose another input device.") };
    case Code::insufficientSignalToNoise:
        return { QStringLiteral("环境声音较大，请靠近麦克风或换到更安静的位置"),
            QStringLiteral("It's too noisy. Move closer to the microphone or somewhere quieter.") };
    case Code::insufficientSpeech:
        return { QStringLiteral("没有检测到足够的朗读声音，请用正常音量重试"),
            QStringLiteral("Not enough speech was heard. Please try again at a normal volume.") };
    case Code::alreadyRunning:
        return { QStringLiteral("麦克风校准正在进行"),
            QStringLiteral("Microphone calibration is already running.") };
    }
    // Reached only by a value outside the cases above; the caller then gets a default-made
    // ProductMessage.
    return {};
}

} // namespace vantro
