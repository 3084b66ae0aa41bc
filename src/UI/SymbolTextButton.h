#pragma once

#include "UI/ThemeColor.h"

#include "UI/Controls/ThemedButton.h"
#include <optional>

namespace vantro {

// A plain (unfilled) button whose label is a template symbol and a one-line caption side by
// side, drawn inside the button's frame with the content against its trailing or leading edge:
// the screens' language toggles and the account control. The symbol is tinted with its own
// colour, or the caption's when it has none. The whole frame takes clicks.
class SymbolTextButton : public ThemedButton {
    Q_OBJECT

public:
    struct Style {
        QString symbol; // image asset drawn as a template
        QSizeF symbolSize;
        QFont font;
        ThemeColor textColor;
        std::optional<ThemeColor> symbolColor;
        qreal spacing = 4;
        bool symbolFirst = true;
        Qt::Alignment alignment = Qt::AlignRight; // of the content within the frame
    };

    SymbolTextButton(Style style, QSize frame, QWidget* parent = nullptr);

    const Style& style() const { return m_style; }
    void setCaption(const QString& caption);
    // The content's rectangle (symbol and caption) inside the frame.
    QRectF contentRect() const;
    QRectF symbolRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal captionWidth() const;

    Style m_style;
};

// A plain text button drawn as a link: its caption in a font and colour, at its ideal size.
class LinkButton : public ThemedButton {
    Q_OBJECT

public:
    LinkButton(const QFont& font, const ThemeColor& colour, QWidget* parent = nullptr);

    const ThemeColor& color() const { return m_colour; }
    void setCaption(const QString& caption);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_colour;
};

} // namespace vantro
