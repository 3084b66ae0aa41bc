#include "MainWindow.h"

#include "ProductMainContent.h"

#include <QVBoxLayout>

namespace vantro {

MainWindow::MainWindow(
    ProductRuntime& runtime, const MainWindowContentFactory& content, std::function<void()> firstShown)
    : m_firstShown(std::move(firstShown))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Vantro"));
    setFixedSize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = content ? content(runtime, this) : new ProductMainContent(runtime, this);
    layout->addWidget(m_content);
}

void MainWindow::present()
{
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (auto firstShown = std::exchange(m_firstShown, nullptr))
        firstShown();
}

} // namespace vantro
