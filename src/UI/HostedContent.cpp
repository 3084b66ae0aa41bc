/*
 * Swaps a host's content widget, moving ownership from the unique_ptr to Qt's parent-child tree.
 */
#include "UI/HostedContent.h"

namespace vantro {

QWidget* replaceHostedContent(QWidget* host, QWidget* current, std::unique_ptr<QWidget> content)
{
    if (current != nullptr) {
        current->hide();
        current->deleteLater();
    }
    QWidget* next = content.release();
    if (next != nullptr) {
        // Reparenting hides a widget, so show() has to come after it.
        next->setParent(host);
        next->move(0, 0);
        next->show();
    }
    return next;
}

} // namespace vantro
