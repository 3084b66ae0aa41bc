#pragma once

#include "UI/FittedText.h"
#include "UI/ThemedView.h"

namespace vantro {

// A text of the billing views in a fixed frame: at most `lineLimit` lines, the font shrinking
// down to `minimumScale` of its size before the last line is cut with an ellipsis. text() is
// the whole text, which is also the accessible name.
class BillingText final : public ThemedView {
    Q_OBJECT

public:
    BillingText(const QFont& font, const ThemeColor& colour, Qt::Alignment alignment, int lineLimit,
        qreal minimumScale, QWidget* parent);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColor(const ThemeColor& colour);
    const ThemeColor& themeColor() const { return m_colour; }
    void setTextFont(const QFont& font);
    // The lines and font the text is drawn with at the current size.
    FittedText fit() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    ThemeColor m_colour;
    Qt::Alignment m_alignment;
    int m_lineLimit;
    qreal m_minimumScale;
};

} // namespace vantro
