#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// One provider's card on the custom AI page, 204 × 64: logo box, name and status line, outlined
// in the accent and lifted by a shadow while it is selected and custom AI is on. The page fills
// in the public fields and repaints.
class CustomAIProviderCard final : public ThemedButton {
    Q_OBJECT

public:
    CustomAIProviderCard(QString rawID, QWidget* parent);

    void setHighlighted(bool highlighted);
    bool isHighlighted() const;

    QString providerID;
    QString name;
    QString status;
    bool configured = false;
    bool selected = false;
    bool active = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
