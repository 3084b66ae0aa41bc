/*
 * Builds the HUD and result-fallback controllers together with the objects they are given by
 * reference. Each collaborator lives on the heap behind a shared_ptr, so returning or copying the
 * struct moves none of them and the references stay valid for as long as the collaborators are
 * kept.
 */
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
    Collaborators& kept = surfaces.collaborators;
    kept.screens = std::make_shared<X11FocusedScreenLocator>();
    kept.motion = makeSystemReduceMotionSource();
    kept.clock = std::make_shared<ContinuousDictationClock>();
    kept.hudPanel = std::make_shared<VantroNonactivatingPanel>();
    const QPointer<ProductionDictationRuntime> engine(&dictation);
    surfaces.overlay = std::make_shared<DictationOverlayController>(
        *kept.hudPanel, *kept.clock, 1500ms, *kept.screens, *kept.motion, [engine]() -> QCoro::Task<bool> {
            // The overlay is shared and may outlive the dictation runtime; a cancel then answers
            // false instead of reaching a destroyed engine.
            if (!engine)
                co_return false;
            co_return co_await engine->coordinator().cancel();
        });

    if (!clipboard)
        clipboard = std::make_shared<X11ClipboardSelection>();
    kept.pasteboard = std::make_shared<SystemPasteboardWriter>(std::move(clipboard));
    // A second panel, apart from the HUD's, since each controller drives the one it is given.
    kept.promptPanel = std::make_shared<VantroNonactivatingPanel>();
    surfaces.fallback
        = std::make_shared<ResultFallbackController>(*kept.pasteboard, *kept.promptPanel, *kept.screens);
    return surfaces;
}

} // namespace vantro
