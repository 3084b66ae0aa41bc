/*
 * Joins the repair dialog and the window attachment in one widget of the attachment's size. The
 * host's closures are handed to the dialog once, at construction; setPresentation later changes
 * only the texts and whether Recheck is shown.
 */
#include "UI/PermissionRepairView.h"

#include "UI/PermissionRepairWindowAttachment.h"
#include "UI/VantroDialogView.h"

namespace vantro {

PermissionRepairView::PermissionRepairView(PermissionRepairPresentation presentation,
    std::function<void()> cancel, std::function<void()> repairPermission,
    std::function<void()> recheckPermission, QWidget* parent)
    : ThemedView(parent)
    , m_presentation(std::move(presentation))
{
    setObjectName(QStringLiteral("permission-repair.screen"));
    setFixedSize(PermissionRepairWindowAttachment::contentSize);
    m_attachment = new PermissionRepairWindowAttachment(this);
    m_attachment->move(width() / 2, height() / 2);
    // The dialog takes recheck before repair, the reverse of this constructor's parameters. Both
    // have the same type, so the compiler would not notice a swap. The texts come from the member
    // because the parameter has been moved from.
    m_dialog
        = new VantroDialogView(m_presentation.title, m_presentation.detail, true, true, m_presentation.action,
            std::move(cancel), std::move(recheckPermission), std::move(repairPermission), this);
    m_dialog->move(0, 0);
    m_dialog->setRecheckShown(m_presentation.offersRecheck);
}

void PermissionRepairView::setPresentation(PermissionRepairPresentation presentation)
{
    m_presentation = std::move(presentation);
    m_dialog->setTexts(m_presentation.title, m_presentation.detail, m_presentation.action);
    m_dialog->setRecheckShown(m_presentation.offersRecheck);
}

} // namespace vantro
