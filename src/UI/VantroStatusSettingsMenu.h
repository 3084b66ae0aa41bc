#pragma once

#include "UI/ThemedView.h"

#include "UI/Controls/ThemedButton.h"
#include <functional>

namespace vantro {

// The small vertical menu of four settings entries: AI services, shortcut, dictionary, about.
// Each 150 × 44 row is one button (icon at the leading edge, title at the trailing edge, the whole
// row clickable) running the caller's action once; a left-out action does nothing. The menu
// keeps no selection. 150 × 176 in all.
class VantroStatusSettingsMenu : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize rowSize { 150, 44 };
    static constexpr QSize menuSize { 150, 176 };

    struct Actions {
        std::function<void()> showCustomAISettings;
        std::function<void()> showShortcutEditor;
        std::function<void()> showDictionary;
        std::function<void()> showAbout;
    };

    explicit VantroStatusSettingsMenu(Actions actions, QWidget* parent = nullptr);

    // The rows from top to bottom.
    QList<QAbstractButton*> rows() const { return m_rows; }

protected:
    void applyTexts() override;

private:
    QList<QAbstractButton*> m_rows;
};

// One row of the menu.
class StatusSettingsRow : public ThemedButton {
    Q_OBJECT

public:
    static constexpr qreal iconSlot = 18;
    static constexpr qreal spacing = 8;
    static constexpr qreal minimumGap = 4;
    static constexpr qreal minimumTitleScale = 0.82;

    StatusSettingsRow(const QString& iconAsset, qreal iconSize, QWidget* parent);

    const QString& iconAsset() const { return m_iconAsset; }
    qreal iconSize() const { return m_iconSize; }
    // The title's font and text as drawn (shrunk, then cut to one line when too long).
    QFont titleFont() const;
    QString displayedTitle() const;
    QRectF iconRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal titleRoom() const;

    QString m_iconAsset;
    qreal m_iconSize;
};

} // namespace vantro
