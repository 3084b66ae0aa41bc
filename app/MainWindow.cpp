#include "MainWindow.h"

#include "ProductMainContent.h"

#include "Platform/X11/X11WorkspacePlacement.h"
#include "UI/VantroWindowAttachment.h"
#include "UI/VantroWindowConfigurator.h"

#include <QEvent>
#include <QVBoxLayout>

#include <utility>

namespace vantro {

MainWindow::MainWindow(
    ProductRuntime& runtime, const MainWindowContentFactory& content, std::function<void()> firstShown)
    : m_firstShown(std::move(firstShown))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Vantro"));
    // The contract (fixed 720 x 560, no maximise or full screen, canvas background) holds from
    // before the window exists, so its first enforcement changes no window flag (which would
    // unmap and map the window again); the attachment behind the content keeps it afterwards,
    // also against a window manager, or another client, that resizes the window.
    VantroWindowConfigurator::applyContract(this);
    new VantroWindowAttachment(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = content ? content(runtime, this) : new ProductMainContent(runtime, this);
    layout->addWidget(m_content);
}

void MainWindow::present()
{
    // The window comes to the workspace the user is on rather than taking the user to the one
    // it was left on; it moves there first, since a window manager asked to show a window on
    // another workspace may only mark it as wanting attention. A window manager keeps a
    // minimised window unmapped, and neither raising nor activating maps it again: the
    // minimised state goes next (Qt maps the window, and activates it once it is mapped).
    moveToCurrentWorkspace(*this);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Test builds only: the window is active as far as this process knows, which is after it has
// seen its window mapped (and so after the activation it asked for at the first show went out).
// The window manager may mark it active earlier; a test acting on the window as a user would
// waits for this.
void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
#ifdef VANTRO_TESTING
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !std::exchange(m_seenActive, true))
        qInfo("vantro: window active");
#endif
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (auto firstShown = std::exchange(m_firstShown, nullptr))
        firstShown();
}

} // namespace vantro
