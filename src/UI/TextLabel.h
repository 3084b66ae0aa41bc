#pragma once

#include "UI/ThemeColor.h"

#include <QLabel>

namespace vantro {

// Plain text in a theme font and palette colour. Either one line cut off with an ellipsis at
// the label's width, or wrapped text with extra spacing between lines (line feeds in the text
// break lines). text() is always the whole text, which is also what accessibility reads; a
// heading label is exposed to accessibility with the heading role.
class TextLabel : public QLabel {
    Q_OBJECT

public:
    explicit TextLabel(QWidget* parent = nullptr);
    TextLabel(const QString& text, const QFont& font, const ThemeColor& colour, QWidget* parent = nullptr);

    void setColor(const ThemeColor& colour);
    const ThemeColor& color() const { return m_colour; }

    void setSingleLine(bool singleLine);
    bool isSingleLine() const { return m_singleLine; }

    void setLineSpacing(qreal spacing);
    qreal lineSpacing() const { return m_lineSpacing; }

    void setHeading(bool heading);
    bool isHeading() const { return m_heading; }

    // The text as drawn for a single-line label at its current width.
    QString displayedText() const;

    bool hasHeightForWidth() const override { return !m_singleLine; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal layoutHeight(qreal width, QPainter* painter) const;

    ThemeColor m_colour;
    bool m_singleLine = false;
    qreal m_lineSpacing = 0;
    bool m_heading = false;
};

} // namespace vantro
