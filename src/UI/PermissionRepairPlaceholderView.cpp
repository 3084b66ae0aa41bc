/*
 * Shows a permission repair as a fixed-size sheet with two buttons. The constructor creates the
 * children without captions, setPresentation fills them and shows or hides them together, and
 * applyTexts sets the one caption that depends on the language instead of the presentation. The
 * surface is painted whether or not there is a presentation.
 */
#include "UI/PermissionRepairPlaceholderView.h"

#include "UI/TextLabel.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

PermissionRepairPlaceholderView::PermissionRepairPlaceholderView(
    std::optional<PermissionRepairPresentation> presentation, std::function<void()> cancel,
    std::function<void(ProductPermissionKind)> repair, QWidget* parent)
    : ThemedView(parent)
    , m_cancel(std::move(cancel))
    , m_repair(std::move(repair))
{
    setObjectName(QStringLiteral("permission-repair.placeholder"));
    setFixedSize(sheetSize);
    m_title
        = new TextLabel(QString(), VantroTheme::bodyEmphasis(), VantroTheme::Palette::primaryText(), this);
    m_title->setSingleLine(true);
    m_title->setGeometry(32, 40, 416, 28);
    m_detail
        = new TextLabel(QString(), VantroTheme::dialogBody(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setGeometry(32, 80, 416, 90);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cancelButton = new VantroSecondaryButton(QString(), 96, 40, this);
    m_cancelButton->setObjectName(QStringLiteral("permission-repair.placeholder.cancel"));
    m_cancelButton->move(220, 208);
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] {
        if (m_cancel)
            m_cancel();
    });
    m_repairButton = new VantroCompactPrimaryButton(QString(), 128, 40, this);
    m_repairButton->setObjectName(QStringLiteral("permission-repair.placeholder.repair"));
    m_repairButton->move(324, 208);
    connect(m_repairButton, &QAbstractButton::clicked, this, [this] {
        // The permission is read at the moment of the press, so the button follows the latest
        // setPresentation. Without a presentation there is no permission to pass on.
        if (m_repair && m_presentation)
            m_repair(m_presentation->permission);
    });
    // Both calls touch children made above, so they come last. Cancel was created with an empty
    // caption and gets its text from applyTexts.
    setPresentation(presentation);
    applyTexts();
}

void PermissionRepairPlaceholderView::setPresentation(
    const std::optional<PermissionRepairPresentation>& presentation)
{
    m_presentation = presentation;
    m_title->setText(presentation ? presentation->title : QString());
    m_detail->setText(presentation ? presentation->detail : QString());
    m_repairButton->setCaption(presentation ? presentation->action : QString());
    // The casts give the list a single element type, which the braces need. Hiding the children
    // leaves the sheet's size as it is.
    for (QWidget* child : { static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_detail),
             static_cast<QWidget*>(m_cancelButton), static_cast<QWidget*>(m_repairButton) })
        child->setVisible(presentation.has_value());
}

void PermissionRepairPlaceholderView::applyTexts()
{
    m_cancelButton->setCaption(text(QStringLiteral("取消"), QStringLiteral("Cancel")));
}

void PermissionRepairPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset turns 480 × 280 into 479 × 279, running from 0.5 to 479.5, so an outline 1 wide
    // centred on that edge stays inside the widget.
    VantroSurfaceBackdrop::paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18,
        color(VantroTheme::Palette::canvas()), color(VantroTheme::Palette::border()));
}

} // namespace vantro
