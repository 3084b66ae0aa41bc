/*
 * Keeps one overlay card in step with the model. A changed presentation replaces the card with one
 * built from the model's current values, while a changed level is passed to the card already
 * there. The model is held through a QPointer, so both paths do nothing once it has been
 * destroyed.
 */
#include "UI/VantroHUDContainerView.h"

#include "UI/DictationOverlayView.h"
#include "UI/VantroHUDModel.h"

namespace vantro {

VantroHUDContainerView::VantroHUDContainerView(VantroHUDModel* model, std::function<void()> cancelAction,
    std::function<bool()> reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_cancelAction(std::move(cancelAction))
    , m_reduceMotion(std::move(reduceMotion))
{
    setFixedSize(DictationOverlayView::cardSize);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    rebuild();
    connect(model, &VantroHUDModel::presentationChanged, this, &VantroHUDContainerView::rebuild);
    connect(model, &VantroHUDModel::audioLevelChanged, this, [this] {
        if (m_model != nullptr && m_overlay != nullptr)
            m_overlay->setAudioLevel(m_model->audioLevel());
    });
}

void VantroHUDContainerView::rebuild()
{
    if (m_model == nullptr)
        return;
    // The old card may be the sender of the click that led here: retire it after the event.
    if (m_overlay != nullptr) {
        m_overlay->hide();
        m_overlay->deleteLater();
    }
    const bool cancellable = m_model->presentation().cancellationAccessibilityLabel.has_value();
    // The reduced-motion setting is asked again for each new card and then stays fixed for that
    // card; without a callback it counts as false.
    m_overlay = new DictationOverlayView(m_model->presentation(), m_model->audioLevel(), {},
        cancellable ? m_cancelAction : std::function<void()>(), m_reduceMotion && m_reduceMotion(), this);
    m_overlay->show();
}

} // namespace vantro
