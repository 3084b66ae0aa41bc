#pragma once

#include "UI/FittedText.h"
#include "UI/ThemeColor.h"
#include "UI/ThemedView.h"

namespace vantro {

// Text fitted into the label's width and a number of lines (FittedText): the font shrinks down
// to minimumScaleFactor of its size, then the last allowed line is cut with an ellipsis. Lines
// are aligned by the label's alignment; the block sits at the top or is centred vertically.
// text() and accessibility keep the whole text.
class FittedLabel : public ThemedView {
    Q_OBJECT

public:
    FittedLabel(const QString& text, const QFont& font, const ThemeColor& colour, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QFont& baseFont() const { return m_font; }
    void setBaseFont(const QFont& font);
    void setColor(const ThemeColor& colour);
    const ThemeColor& colour() const { return m_colour; }

    int lineLimit() const { return m_lineLimit; }
    void setLineLimit(int lineLimit);
    qreal minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(qreal factor);
    // Extra room between lines.
    void setLineSpacing(qreal spacing);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // The text as drawn at the label's current width.
    FittedText fitted() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changed();

    QString m_text;
    QFont m_font;
    ThemeColor m_colour;
    int m_lineLimit = 1;
    qreal m_minimumScaleFactor = 1;
    qreal m_lineSpacing = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
};

} // namespace vantro
