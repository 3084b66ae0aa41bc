#pragma once

#include "Product/PermissionRepairPresentation.h"
#include "UI/ThemedView.h"

#include <functional>

namespace vantro {

class TextLabel;
class VantroCompactPrimaryButton;
class VantroSecondaryButton;

// Stands in for the permission repair sheet until that sheet is plugged into the root view:
// the repair's title and detail, Cancel, and the button that repairs the permission. Without a
// presentation it is empty.
class PermissionRepairPlaceholderView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize sheetSize { 480, 280 };

    PermissionRepairPlaceholderView(std::optional<PermissionRepairPresentation> presentation,
        std::function<void()> cancel, std::function<void(ProductPermissionKind)> repair,
        QWidget* parent = nullptr);

    const std::optional<PermissionRepairPresentation>& presentation() const { return m_presentation; }
    void setPresentation(const std::optional<PermissionRepairPresentation>& presentation);

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PermissionRepairPresentation> m_presentation;
    std::function<void()> m_cancel;
    std::function<void(ProductPermissionKind)> m_repair;
    TextLabel* m_title;
    TextLabel* m_detail;
    VantroSecondaryButton* m_cancelButton;
    VantroCompactPrimaryButton* m_repairButton;
};

} // namespace vantro
