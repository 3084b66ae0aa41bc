/*
 * Keeps one dark layer on a window while followed dialogs of it are shown. Each dialog has its own
 * follower, which turns Show and Hide events into dim() and undim(). Followers of one window share
 * just the layer, found by name, and the count of holders stored on it as a property.
 */
#include "UI/WindowDimming.h"

#include "UI/Controls/DimmingLayer.h"

#include <QEvent>
#include <QWidget>

namespace vantro {

namespace {

// How many dialogs keep the layer up.
const char* const holdersProperty = "vantroDimmingHolders";

} // namespace

WindowDimming::WindowDimming(QWidget* dialog)
    : QObject(dialog)
    , m_dialog(dialog)
{
    dialog->installEventFilter(this);
}

WindowDimming::~WindowDimming() { undim(); }

void WindowDimming::follow(QWidget* dialog)
{
    if (dialog->findChild<WindowDimming*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* follower = new WindowDimming(dialog);
    // A dialog already visible got its Show event before the filter was installed.
    if (dialog->isVisible())
        follower->dim();
}

QWidget* WindowDimming::layerOf(const QWidget* window)
{
    return window ? window->findChild<DimmingLayer*>(layerName, Qt::FindDirectChildrenOnly) : nullptr;
}

void WindowDimming::dim()
{
    QWidget* window = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
    // A second Show without a Hide must not count the dialog twice.
    if (m_dimmed || !window)
        return;
    m_dimmed = window;
    QWidget* layer = layerOf(window);
    if (!layer) {
        QColor black(Qt::black);
        black.setAlphaF(static_cast<float>(opacity));
        layer = new DimmingLayer(black, window->size(), window);
        layer->setObjectName(layerName);
        // Modality keeps the window's input away meanwhile; the layer only darkens it.
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    layer->setProperty(holdersProperty, layer->property(holdersProperty).toInt() + 1);
    layer->setGeometry(window->rect());
    layer->raise();
    layer->show();
}

void WindowDimming::undim()
{
    // After a Hide, the destructor's call finds m_dimmed null and changes nothing.
    QWidget* layer = layerOf(m_dimmed);
    m_dimmed = nullptr;
    if (!layer)
        return;
    const int holders = layer->property(holdersProperty).toInt() - 1;
    layer->setProperty(holdersProperty, holders);
    // With two dialogs up the count goes 2, 1, 0, and the layer stays until 0.
    if (holders <= 0) {
        // deleteLater() leaves the layer a child of the window until the event loop runs; with its
        // name gone, a dialog shown meanwhile makes a new layer instead of joining this one.
        layer->setObjectName(QString());
        layer->hide();
        layer->deleteLater();
    }
}

bool WindowDimming::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dialog) {
        switch (event->type()) {
        case QEvent::Show:
            dim();
            break;
        case QEvent::Hide:
        case QEvent::Destroy:
            undim();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantro
