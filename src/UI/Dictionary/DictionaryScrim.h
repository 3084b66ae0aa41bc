#pragma once

#include "UI/ThemeColor.h"
#include "UI/ThemedView.h"

namespace vantro {

// A layer over the whole dictionary surface: a fill of one colour at an opacity, within the
// surface's rounded corners, that takes every click so nothing below it reacts.
class DictionaryScrim final : public ThemedView {
    Q_OBJECT

public:
    DictionaryScrim(ThemeColor colour, qreal opacity, qreal cornerRadius, QWidget* parent = nullptr);

    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ThemeColor m_colour;
    qreal m_opacity;
    qreal m_cornerRadius;
};

} // namespace vantro
