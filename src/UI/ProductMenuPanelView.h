#pragma once

#include "Product/ProductMenuPresentation.h"
#include "UI/ThemedView.h"

#include "UI/Controls/ThemedButton.h"
#include <functional>

namespace vantro {

class TextLabel;
class VantroBrandMark;

// The tray panel's card, always 360 × 220: the brand mark, a coloured status dot with a
// one-line title and detail, then two rows, one that opens the main window and one that quits.
// It decides nothing: it draws the presentation and runs the two closures. Its corners are
// rounded where the desktop composites translucent windows and square otherwise.
class ProductMenuPanelView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize panelSize { 360, 220 };
    static constexpr qreal cornerRadius = 18;
    static constexpr QRect statusBlockFrame { 95, 26, 230, 46 };
    static constexpr QRect openRowFrame { 0, 96, 360, 52 };
    static constexpr QRect quitRowFrame { 0, 157, 360, 52 };
    static constexpr QRect firstDividerFrame { 22, 91, 316, 1 };
    static constexpr QRect secondDividerFrame { 22, 152, 316, 1 };

    ProductMenuPanelView(ProductMenuPresentation presentation, std::function<void()> openApp,
        std::function<void()> quit, QWidget* parent = nullptr);

    const ProductMenuPresentation& presentation() const { return m_presentation; }
    void setPresentation(const ProductMenuPresentation& presentation);

    bool hasRoundedCorners() const { return m_rounded; }
    void setRoundedCorners(bool rounded);

    // The dot's colour for a status kind.
    static ThemeColor statusColor(ProductMenuStatusKind kind);

    VantroBrandMark* brandMark() const { return m_mark; }
    TextLabel* statusTitle() const { return m_title; }
    TextLabel* statusDetail() const { return m_detail; }
    QRect statusDotRect() const;
    QAbstractButton* openRow() const { return m_open; }
    QAbstractButton* quitRow() const { return m_quit; }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPresentation();

    ProductMenuPresentation m_presentation;
    bool m_rounded = true;
    VantroBrandMark* m_mark = nullptr;
    TextLabel* m_title = nullptr;
    TextLabel* m_detail = nullptr;
    QAbstractButton* m_open = nullptr;
    QAbstractButton* m_quit = nullptr;
};

// One row of the panel: the title at the leading edge and an optional hint at the trailing
// edge; the whole 360 × 52 rectangle is the button.
class MenuPanelRow final : public ThemedButton {
    Q_OBJECT

public:
    MenuPanelRow(ThemeColor titleColor, QString hint, QWidget* parent);

    const ThemeColor& titleColor() const { return m_titleColor; }
    const QString& hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_titleColor;
    QString m_hint;
};

} // namespace vantro
