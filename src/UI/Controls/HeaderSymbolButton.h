#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// A plain button whose label is a row of a template symbol and a text in secondaryText, aligned
// to the button's trailing edge: the symbol first (language toggle) or last (account badge). No
// chrome of its own; the onboarding screen's header controls.
class HeaderSymbolButton final : public ThemedButton {
    Q_OBJECT

public:
    struct Look {
        QString symbol;
        QSizeF symbolSize;
        qreal spacing;
        bool symbolFirst;
    };

    HeaderSymbolButton(Look look, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

} // namespace vantro
