/*
 * Builds a column of four clickable rows from a table that pairs each icon with the text member
 * holding its title. The row index ties the table, the actions and m_rows together, so all three
 * must keep the same order. applyTexts() looks the titles up in the current language, and each row
 * fits its title to the room beside the icon whenever it paints.
 */
#include "UI/VantroStatusSettingsMenu.h"

#include "Product/ProductPresentation.h"
#include "UI/FittedText.h"
#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

namespace {

struct RowDefinition {
    const char* icon;
    qreal iconSize;
    // A pointer to a member rather than a text, so the table is independent of the language;
    // applyTexts() applies it to the texts of the language in use.
    QString ProductScreenTexts::SettingsMenu::*title;
};

const RowDefinition rowDefinitions[] = {
    { "VantroStatusSparkles", 18, &ProductScreenTexts::SettingsMenu::aiServices },
    { "VantroStatusKeyboard", 18, &ProductScreenTexts::SettingsMenu::shortcut },
    { "VantroStatusDictionary", 22.222, &ProductScreenTexts::SettingsMenu::dictionary },
    { "VantroStatusInfo", 18, &ProductScreenTexts::SettingsMenu::about },
};

} // namespace

VantroStatusSettingsMenu::VantroStatusSettingsMenu(Actions actions, QWidget* parent)
    : ThemedView(parent)
{
    setFixedSize(menuSize);
    // Listed in the order of rowDefinitions; swapping two entries here would make a row run
    // another row's action.
    const std::function<void()> rowActions[]
        = { std::move(actions.showCustomAISettings), std::move(actions.showShortcutEditor),
              std::move(actions.showDictionary), std::move(actions.showAbout) };
    // The bound must match both arrays: a new row needs a definition, an action and a higher
    // count.
    for (int index = 0; index < 4; ++index) {
        auto* row = new StatusSettingsRow(
            QString::fromUtf8(rowDefinitions[index].icon), rowDefinitions[index].iconSize, this);
        row->setGeometry(QRect(QPoint(0, index * rowSize.height()), rowSize));
        // Each connection holds its own copy of the action, since rowActions ends with the
        // constructor. A row with an empty action ignores its click.
        connect(row, &QAbstractButton::clicked, this, [action = rowActions[index]] {
            if (action)
                action();
        });
        m_rows << row;
    }
    applyTexts();
}

void VantroStatusSettingsMenu::applyTexts()
{
    const ProductScreenTexts::SettingsMenu texts = ProductPresentation::screenTexts(language()).settingsMenu;
    for (int index = 0; index < m_rows.size(); ++index) {
        // Refers into the local texts object, which has to outlive the loop.
        const QString& title = texts.*rowDefinitions[index].title;
        m_rows[index]->setText(title);
        m_rows[index]->setAccessibleName(title);
        m_rows[index]->update();
    }
}

StatusSettingsRow::StatusSettingsRow(const QString& iconAsset, qreal iconSize, QWidget* parent)
    : ThemedButton(parent)
    , m_iconAsset(iconAsset)
    , m_iconSize(iconSize)
{
    setFont(VantroTheme::compactBody());
    setFixedSize(VantroStatusSettingsMenu::rowSize);
    setFocusPolicy(Qt::NoFocus);
}

qreal StatusSettingsRow::titleRoom() const
{
    // Subtracts the icon slot and not the icon's own size, so a larger icon leaves its title the
    // same room as the others.
    return width() - iconSlot - minimumGap - 2 * spacing;
}

QFont StatusSettingsRow::titleFont() const
{
    // displayedTitle() and paintEvent() make the same fit() call. The arguments must stay alike in
    // all three, or this font and that title would no longer be the ones drawn.
    return FittedText::fit(text(), VantroTheme::compactBody(), titleRoom(), 1, minimumTitleScale).font;
}

QString StatusSettingsRow::displayedTitle() const
{
    // value(0) gives an empty string when the fit has no lines, where indexing would be invalid.
    return FittedText::fit(text(), VantroTheme::compactBody(), titleRoom(), 1, minimumTitleScale)
        .lines.value(0);
}

QRectF StatusSettingsRow::iconRect() const
{
    // The icon is centred in an 18-point slot at the leading edge; larger icons reach beyond it.
    const QPointF centre(iconSlot / 2, height() / 2.0);
    return QRectF(centre.x() - m_iconSize / 2, centre.y() - m_iconSize / 2, m_iconSize, m_iconSize);
}

void StatusSettingsRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ImageAsset::paintTemplate(
        painter, m_iconAsset, iconRect(), Appearance::resolve(VantroTheme::Palette::warmAccent(), this));
    const FittedText title
        = FittedText::fit(text(), VantroTheme::compactBody(), titleRoom(), 1, minimumTitleScale);
    painter.setFont(title.font);
    painter.setPen(Appearance::resolve(VantroTheme::Palette::secondaryText(), this));
    // The title is aligned within the whole row, icon included; what reserves space for the icon
    // is the fit to titleRoom(), not this rectangle.
    painter.drawText(
        QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, title.lines.value(0));
}

} // namespace vantro
