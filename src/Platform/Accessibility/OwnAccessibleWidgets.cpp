/*
 * Answers questions about this process's own widgets for callers on another thread. Each public
 * method wraps its widget access in a question that ask() runs on the main thread. An element
 * carries only a path, so it resolves to a widget only after focusedElement() or focusedWindow()
 * has handed that path out.
 */
#include "Platform/Accessibility/OwnAccessibleWidgets.h"

#include "Platform/Accessibility/AtspiRoleMapping.h"
#include "Support/MainThread.h"

#include <QApplication>

#include <unistd.h>

namespace vantro {

using namespace Qt::StringLiterals;

std::optional<AccessibleElement> OwnAccessibleWidgets::Paths::element(QWidget* widget)
{
    if (!widget)
        return std::nullopt;
    // The path is the widget's address in hex, so address 0x5a10 gives "/own/5a10" and asking
    // again for the same widget yields an equal element.
    const QString path = u"/own/"_s + QString::number(reinterpret_cast<quintptr>(widget), 16);
    byPath.insert(path, widget);
    return AccessibleElement { QString(), path };
}

QWidget* OwnAccessibleWidgets::Paths::widget(const AccessibleElement& element) const
{
    // An unknown path and a destroyed widget both give null, since the QPointer clears itself.
    return isOwn(element) ? byPath.value(element.path).data() : nullptr;
}

template <typename T>
std::optional<T> OwnAccessibleWidgets::ask(std::function<std::optional<T>(Paths&)> question)
{
    // Written on the main thread, read here only once it has been.
    const auto answer = std::make_shared<std::optional<T>>();
    // The job holds its own references to the paths and the answer, so one that runs after the
    // wait ended still writes to live memory.
    const std::shared_ptr<Paths> paths = m_paths;
    if (!runOnMainThreadWithin([answer, paths, question] { *answer = question(*paths); }, answerBound))
        return std::nullopt;
    return *answer;
}

std::optional<AccessibleElement> OwnAccessibleWidgets::focusedElement()
{
    return ask<AccessibleElement>([](Paths& paths) { return paths.element(QApplication::focusWidget()); });
}

std::optional<AccessibleElement> OwnAccessibleWidgets::focusedWindow()
{
    return ask<AccessibleElement>([](Paths& paths) -> std::optional<AccessibleElement> {
        QWidget* focus = QApplication::focusWidget();
        return focus ? paths.element(focus->window()) : std::nullopt;
    });
}

std::optional<qint32> OwnAccessibleWidgets::processIdentifier(const AccessibleElement& element)
{
    return ask<qint32>([element](Paths& paths) -> std::optional<qint32> {
        return paths.widget(element) ? std::optional(static_cast<qint32>(::getpid())) : std::nullopt;
    });
}

AccessibleElementAttributes OwnAccessibleWidgets::attributes(const AccessibleElement& element)
{
    // A vanished widget and a timeout both end as default attributes, so callers cannot tell them
    // apart.
    return ask<AccessibleElementAttributes>([element](Paths& paths) {
        QWidget* widget = paths.widget(element);
        return std::optional(widget ? ownWidgetAttributes(widget) : AccessibleElementAttributes {});
    }).value_or(AccessibleElementAttributes {});
}

} // namespace vantro
