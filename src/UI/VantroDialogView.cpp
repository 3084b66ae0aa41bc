/*
 * Builds a fixed-size dialog from child widgets at absolute positions and keeps its button row
 * centred. The constructor creates the labels and buttons, then calls applyTexts, which captions
 * Cancel and Recheck and lays out the row. setTexts and setRecheckShown end in the same layout
 * step. Which optional buttons exist is settled at construction, so later code tests their
 * pointers before using them.
 */
#include "UI/VantroDialogView.h"

#include "Product/ProductPresentation.h"
#include "UI/FittedLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"

namespace vantro {

namespace {

void connectAction(QAbstractButton* button, std::function<void()> action)
{
    // The button is also the context object, so the connection and the stored action go away with
    // it. An empty action makes a click do nothing.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace

VantroDialogView::VantroDialogView(const QString& title, const QString& detail, bool showsCancel,
    bool showsRecheck, const QString& primaryTitle, std::function<void()> cancel,
    std::function<void()> recheck, std::function<void()> primaryAction, QWidget* parent)
    : ThemedView(parent)
{
    setObjectName(QStringLiteral("dialog.screen"));
    setFixedSize(dialogSize);

    // Created first because later siblings stack above earlier ones: the mark, labels and buttons
    // must lie over the backdrop.
    auto* surface = new VantroSurfaceBackdrop(dialogSize.width(), dialogSize.height(), cornerRadius,
        VantroTheme::Palette::canvas(), VantroTheme::Palette::border(), this);
    surface->move(0, 0);
    auto* mark = new VantroBrandMark(56, this);
    mark->move(brandMarkOrigin);

    m_title = new FittedLabel(title, VantroTheme::font(VantroTheme::postScriptName(QFont::Bold), titleSize),
        VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMinimumScaleFactor(titleMinimumScale);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_title->setGeometry(titleFrame);

    m_detail
        = new FittedLabel(detail, VantroTheme::dialogBody(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setLineLimit(2);
    m_detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_detail->setGeometry(detailFrame);

    if (showsCancel) {
        // Starts without a caption; applyTexts supplies it at the end of the constructor and again
        // when the language changes.
        m_cancel = new VantroSecondaryButton(QString(), std::nullopt, buttonHeight, this);
        m_cancel->setObjectName(QString());
        connectAction(m_cancel, std::move(cancel));
    }
    if (showsRecheck) {
        m_recheck = new VantroSecondaryButton(QString(), std::nullopt, buttonHeight, this);
        m_recheck->setObjectName(QStringLiteral("permission-repair.recheck"));
        connectAction(m_recheck, std::move(recheck));
    }
    m_primary = new VantroCompactPrimaryButton(primaryTitle, std::nullopt, buttonHeight, this);
    m_primary->setObjectName(QStringLiteral("permission-repair.open-settings"));
    connectAction(m_primary, std::move(primaryAction));

    // Runs last because the layout needs m_primary and the captions. Being called from a
    // constructor, it runs this class's version even if a subclass overrides it.
    applyTexts();
}

void VantroDialogView::setTexts(const QString& title, const QString& detail, const QString& primaryTitle)
{
    m_title->setText(title);
    m_detail->setText(detail);
    m_primary->setCaption(primaryTitle);
    layoutButtons();
}

void VantroDialogView::setRecheckShown(bool shown)
{
    if (!m_recheck || m_recheckShown == shown)
        return;
    m_recheckShown = shown;
    m_recheck->setVisible(shown);
    layoutButtons();
}

void VantroDialogView::applyTexts()
{
    const ProductScreenTexts::Dialog texts = ProductPresentation::screenTexts(language()).dialog;
    if (m_cancel)
        m_cancel->setCaption(texts.cancel);
    if (m_recheck)
        m_recheck->setCaption(texts.recheck);
    layoutButtons();
}

void VantroDialogView::layoutButtons()
{
    QList<QWidget*> row;
    for (QWidget* button : { static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_recheck),
             static_cast<QWidget*>(m_primary) }) {
        // The flag is tested instead of isVisible(), which is false for every child until the
        // dialog itself is shown.
        if (button && (button != m_recheck || m_recheckShown))
            row.append(button);
    }
    // The primary button is in every row, so the gap count is never negative. Example: widths 80,
    // 120 and 100 with two gaps of 10 total 320, so x starts at (480 - 320) / 2 = 80 and the
    // buttons stand at 80, 170 and 300.
    int total = buttonSpacing * (static_cast<int>(row.size()) - 1);
    for (QWidget* button : row)
        total += button->width();
    int x = (dialogSize.width() - total) / 2;
    for (QWidget* button : row) {
        button->move(x, buttonRowY);
        x += button->width() + buttonSpacing;
    }
}

} // namespace vantro
