/*
 * Holds the notices the product flow shows when one of its own steps fails. Each function takes no
 * argument and returns a ProductMessage with the Chinese text first and the English second, so the
 * choice of language is left to the code that shows it. Nothing is read or stored here.
 */
#include "Product/ProductPresentation.h"

namespace vantro {

ProductMessage ProductPresentation::accountNotConfirmedMessage()
{
    // The sentence quotes a button by its caption, so renaming that button means changing both
    // languages here too.
    return { QStringLiteral("暂时无法确认账号信息，请稍后点击“开始使用”重试"),
        QStringLiteral("We couldn't confirm your account. Select Get Started to retry.") };
}

ProductMessage ProductPresentation::sessionNotClearedMessage()
{
    return { QStringLiteral("无法安全清除本机会话，请稍后重试"),
        QStringLiteral("Couldn't safely clear the session on this computer. Please try again later.") };
}

ProductMessage ProductPresentation::calibrationUnfinishedMessage()
{
    return { QStringLiteral("麦克风校准未完成，请重试"),
        QStringLiteral("Microphone calibration didn't finish. Please try again.") };
}

ProductMessage ProductPresentation::voiceTestNotSavedMessage()
{
    return { QStringLiteral("无法保存语音测试设置，请稍后重试"),
        QStringLiteral("We couldn't save the voice test. Please try again.") };
}

ProductMessage ProductPresentation::onboardingNotSavedMessage()
{
    return { QStringLiteral("无法保存引导完成状态，请稍后重试"),
        QStringLiteral("We couldn't save onboarding completion. Please try again.") };
}

ProductMessage ProductPresentation::unresponsiveInstanceMessage()
{
    return { QStringLiteral("Vantro 已在运行，但没有响应。请结束它后再打开 Vantro。"),
        QStringLiteral("Vantro is already running but not responding. Quit it, then open Vantro again.") };
}

} // namespace vantro
