#pragma once

#include <memory>
#include <vector>

namespace vantro {

class ClipboardSelection;
class DictationOverlayController;
class ProductionDictationRuntime;
class ResultFallbackController;

// The two windows that follow a dictation, the same in every runtime: the HUD panel with its
// controller (shown 1.5 s after a completion or failure; its cancel button cancels the engine)
// and the result-fallback window controller with its retry prompt panel.
struct ProductFeedbackSurfaces {
    std::shared_ptr<DictationOverlayController> overlay;
    std::shared_ptr<ResultFallbackController> fallback;
    // The panels, clocks and system readers the controllers refer to.
    std::vector<std::shared_ptr<void>> keepAlive;

    // The HUD's cancel button reaches the engine of `dictation` while it exists. The result
    // window's Copy writes through `clipboard` (the application's one clipboard owner; a new
    // one when none is given).
    static ProductFeedbackSurfaces make(
        ProductionDictationRuntime& dictation, std::shared_ptr<ClipboardSelection> clipboard = nullptr);
};

} // namespace vantro
