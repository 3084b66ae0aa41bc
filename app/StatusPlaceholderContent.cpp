/*
 * Two centred labels take their texts from the runtime, once at construction and again on each
 * change signal, with no copy of the state kept here.
 */
#include "StatusPlaceholderContent.h"

#include "App/ProductRuntime.h"
#include "App/ProductionDictationRuntime.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductPresentation.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantro {

StatusPlaceholderContent::StatusPlaceholderContent(ProductRuntime& runtime, QWidget* parent)
    : QWidget(parent)
    , m_runtime(runtime)
{
    setObjectName(QStringLiteral("main.status"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_detail = new QLabel(this);
    m_title->setObjectName(QStringLiteral("main.status.title"));
    m_detail->setObjectName(QStringLiteral("main.status.detail"));
    m_title->setAlignment(Qt::AlignCenter);
    m_detail->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below the labels keep the pair vertically centred as the window
    // grows.
    layout->addStretch();
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addStretch();
    // Passing this as context ends the connection with the widget, so the lambda never runs on a
    // destroyed one.
    connect(&runtime, &ProductRuntime::changed, this, [this] { refresh(); });
    // Fills the labels before any signal arrives; both must already exist.
    refresh();
}

void StatusPlaceholderContent::refresh()
{
    ProductCoordinator& coordinator = m_runtime.coordinator();
    const ProductMenuPresentation status = ProductPresentation::menu(coordinator.phase(),
        coordinator.homePresentation().status, m_runtime.dictation().state(), coordinator.language());
    m_title->setText(status.statusTitle);
    m_detail->setText(status.statusDetail);
}

} // namespace vantro
