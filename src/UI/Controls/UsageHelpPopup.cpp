#include "UI/Controls/UsageHelpPopup.h"

#include "UI/Billing/BillingUsageHelpView.h"
#include "UI/WindowShape.h"

#include <QVBoxLayout>
#include <utility>

namespace vantro {

UsageHelpPopup::UsageHelpPopup(QWidget* anchor, std::function<void()> onHidden)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint)
    , m_onHidden(std::move(onHidden))
{
    setObjectName(QStringLiteral("billing.usage-help-popover"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes the popup is not replayed on the help button, so a second press of
    // the button closes it instead of opening it again.
    setAttribute(Qt::WA_NoMouseReplay);
    // The help view draws a rounded card; the corners show what lies behind the popup.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BillingUsageHelpView(this));
    WindowShape::follow(this);
}

void UsageHelpPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_onHidden)
        std::exchange(m_onHidden, nullptr)();
    close();
}

} // namespace vantro
