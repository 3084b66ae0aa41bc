#pragma once

#include "UI/ThemeColor.h"

#include <QLabel>

#include <functional>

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

    // Makes the first occurrence of `phrase` in a wrapped label's text (ignoring case) a link:
    // drawn in `colour` and underlined, run by a click on it, or by Enter or Space once the
    // label has the keyboard focus (Tab reaches it). False, and no link, when the text does
    // not hold the phrase.
    bool setLink(const QString& phrase, const ThemeColor& colour, std::function<void()> activated);
    bool hasLink() const { return m_linkLength > 0; }
    QString linkText() const { return text().mid(m_linkStart, m_linkLength); }
    const ThemeColor& linkColor() const { return m_linkColour; }
    // Where the link's text lies, one rectangle per line it takes; empty without a link.
    QList<QRectF> linkRects() const;

    bool hasHeightForWidth() const override { return !m_singleLine; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Lays the wrapped text out at `width` (drawing it when a painter is given), and collects
    // the link's rectangles into `linkRects` when asked; the laid-out height.
    qreal layoutHeight(qreal width, QPainter* painter, QList<QRectF>* linkRects = nullptr) const;
    bool isOnLink(const QPointF& position) const;

    ThemeColor m_colour;
    bool m_singleLine = false;
    qreal m_lineSpacing = 0;
    bool m_heading = false;
    qsizetype m_linkStart = 0;
    qsizetype m_linkLength = 0;
    ThemeColor m_linkColour = ThemeColor::fixed(Qt::blue);
    std::function<void()> m_linkActivated;
    bool m_linkPressed = false;
};

} // namespace vantro
