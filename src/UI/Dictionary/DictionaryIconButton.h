#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// A borderless button showing one of the application's image assets as a 16-point template
// glyph in the secondary text colour, centred in a square hit area (32 in the header, 24 on
// a card). Its label is both the accessible name and the tooltip.
class DictionaryIconButton final : public ThemedButton {
    Q_OBJECT

public:
    static constexpr int glyphSide = 16;

    DictionaryIconButton(const QString& asset, int side, QWidget* parent = nullptr);

    const QString& asset() const { return m_asset; }
    void setLabel(const QString& label);

    QSize sizeHint() const override { return { m_side, m_side }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_asset;
    int m_side;
};

} // namespace vantro
