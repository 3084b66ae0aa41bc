#pragma once

#include "UI/VantroColor.h"

#include <QLabel>

namespace vantro {

// Plain text in a theme font and palette colour. Either one line cut off with an ellipsis at
// the label's width, or wrapped text with extra spacing between lines (line feeds in the text
// break lines). text() is always the whole text, which is also what accessibility reads; a
// heading label is exposed to accessibility with the heading role.
class VantroTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit VantroTextLabel(QWidget* parent = nullptr);
    VantroTextLabel(const QString& text, const QFont& font, const VantroColor& colour, QWidget* parent = nullptr);

    void setColor(const VantroColor& colour);
    const VantroColor& color() const { return m_colour; }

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

    VantroColor m_colour;
    bool m_singleLine = false;
    qreal m_lineSpacing = 0;
    bool m_heading = false;
};

} // namespace vantro
