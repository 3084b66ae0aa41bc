#pragma once

#include "Product/PermissionRepairPresentation.h"
#include "UI/ThemedView.h"

#include <functional>

namespace vantro {

class PermissionRepairWindowAttachment;
class VantroDialogView;

// The content of the permission repair sheet: the product flow's repair presentation in a
// dialog with Cancel, Recheck (unless the presentation's action itself checks again) and the
// action that repairs the permission, over the attachment
// that gives the sheet's window its look and size. The actions are the host's: cancel closes
// the sheet, repairPermission repairs presentation.permission, recheckPermission reads the
// permissions again (the asynchronous ones start their work and return at once).
class PermissionRepairView : public ThemedView {
    Q_OBJECT

public:
    PermissionRepairView(PermissionRepairPresentation presentation, std::function<void()> cancel,
        std::function<void()> repairPermission, std::function<void()> recheckPermission,
        QWidget* parent = nullptr);

    const PermissionRepairPresentation& presentation() const { return m_presentation; }
    void setPresentation(PermissionRepairPresentation presentation);

    VantroDialogView* dialog() const { return m_dialog; }
    PermissionRepairWindowAttachment* attachment() const { return m_attachment; }

private:
    PermissionRepairPresentation m_presentation;
    PermissionRepairWindowAttachment* m_attachment;
    VantroDialogView* m_dialog;
};

} // namespace vantro
