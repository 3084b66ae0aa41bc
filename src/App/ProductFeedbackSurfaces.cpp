#include "App/ProductFeedbackSurfaces.h"

#include "App/ProductionDictationRuntime.h"
#include "Dictation/ContinuousDictationClock.h"
#include "Platform/Appearance/SystemReduceMotionSource.h"
#include "Platform/Clipboard/SystemPasteboardWriter.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Display/X11FocusedScreenLocator.h"
#include "UI/DictationOverlayController.h"
#include "UI/ResultFallbackController.h"
#include "UI/VantroNonactivatingPanel.h"

#include <QPointer>

#include <chrono>

namespace vantro {

ProductFeedbackSurfaces ProductFeedbackSurfaces::make(
    ProductionDictationRuntime& dictation, std::shared_ptr<ClipboardSelection> clipboard)
{
    using namespace std::chrono_literals;
    ProductFeedbackSurfaces surfaces;
    auto screens = std::make_shared<X11FocusedScreenLocator>();
    std::shared_ptr<ReduceMotionSource> motion = makeSystemReduceMotionSource();
    auto clock = std::make_shared<ContinuousDictationClock>();
    auto hudPanel = std::make_shared<VantroNonactivatingPanel>();
    const QPointer<ProductionDictationRuntime> engine(&dictation);
    surfaces.overlay = std::make_shared<DictationOverlayController>(
        *hudPanel, *clock, 1500ms, *screens, *motion, [engine]() -> QCoro::Task<bool> {
            if (!engine)
                co_return false;
            co_return co_await engine->coordinator().cancel();
        });

    if (!clipboard)
        clipboard = std::make_shared<X11ClipboardSelection>();
    auto pasteboard = std::make_shared<SystemPasteboardWriter>(std::move(clipboard));
    auto promptPanel = std::make_shared<VantroNonactivatingPanel>();
    surfaces.fallback = std::make_shared<ResultFallbackController>(*pasteboard, *promptPanel, *screens);

    // Released after the controllers, which refer to them.
    surfaces.keepAlive = { screens, motion, clock, hudPanel, pasteboard, promptPanel };
    return surfaces;
}

} // namespace vantro
