#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vantro {

class DictationOverlayView;
class VantroHUDModel;

// The HUD panel's content: one DictationOverlayView bound to the controller's model. The cancel
// button is offered exactly when the presentation carries a cancel label; the action pill never.
// A new presentation rebuilds the card; a new audio level only moves the waveform.
class VantroHUDContainerView final : public QWidget {
    Q_OBJECT

public:
    VantroHUDContainerView(VantroHUDModel* model, std::function<void()> cancelAction,
        std::function<bool()> reduceMotion, QWidget* parent = nullptr);

    DictationOverlayView* overlay() const { return m_overlay; }

private:
    void rebuild();

    QPointer<VantroHUDModel> m_model;
    std::function<void()> m_cancelAction;
    std::function<bool()> m_reduceMotion;
    DictationOverlayView* m_overlay = nullptr;
};

} // namespace vantro
