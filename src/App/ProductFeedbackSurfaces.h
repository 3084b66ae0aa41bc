#pragma once

#include <memory>

namespace vantro {

class ClipboardSelection;
class ContinuousDictationClock;
class DictationOverlayController;
class ProductionDictationRuntime;
class ReduceMotionSource;
class ResultFallbackController;
class SystemPasteboardWriter;
class VantroNonactivatingPanel;
class X11FocusedScreenLocator;

// The two windows that follow a dictation, the same in every runtime: the HUD panel with its
// controller (shown 1.5 s after a completion or failure; its cancel button cancels the engine)
// and the result-fallback window controller with its retry prompt panel.
struct ProductFeedbackSurfaces {
    // What the two controllers refer to without owning it, in the order it is built. Whoever
    // takes the controllers keeps these until the controllers are gone.
    struct Collaborators {
        std::shared_ptr<X11FocusedScreenLocator> screens;
        std::shared_ptr<ReduceMotionSource> motion;
        std::shared_ptr<ContinuousDictationClock> clock;
        std::shared_ptr<VantroNonactivatingPanel> hudPanel;
        std::shared_ptr<SystemPasteboardWriter> pasteboard;
        std::shared_ptr<VantroNonactivatingPanel> promptPanel;
    };

    Collaborators collaborators;
    std::shared_ptr<DictationOverlayController> overlay;
    std::shared_ptr<ResultFallbackController> fallback;

    // The HUD's cancel button reaches the engine of `dictation` while it exists. The result
    // window's Copy writes through `clipboard` (the application's one clipboard owner; a new
    // one when none is given).
    static ProductFeedbackSurfaces make(
        ProductionDictationRuntime& dictation, std::shared_ptr<ClipboardSelection> clipboard = nullptr);
};

} // namespace vantro
