#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AccessibleElementAttributes.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// Our own widgets as accessible elements, read in process rather than over the bus: Qt answers
// accessibility calls on the main thread, which a desktop asking from there would wait for.
// An element of ours carries no bus name; its path is handed out for the widget it stands for.
// Every question runs on the main thread and is waited for at most `answerBound`; a main thread
// that does not answer by then counts as no value. Used from the desktop's thread.
class OwnAccessibleWidgets {
public:
    static constexpr std::chrono::milliseconds answerBound { 100 };

    static bool isOwn(const AccessibleElement& element) { return element.busName.isEmpty(); }

    // The widget with the keyboard focus, and its window.
    std::optional<AccessibleElement> focusedElement();
    std::optional<AccessibleElement> focusedWindow();
    // This process, while the element's widget exists.
    std::optional<qint32> processIdentifier(const AccessibleElement& element);
    AccessibleElementAttributes attributes(const AccessibleElement& element);

private:
    // The paths handed out so far. Main thread only.
    struct Paths {
        QHash<QString, QPointer<QWidget>> byPath;
        std::optional<AccessibleElement> element(QWidget* widget);
        QWidget* widget(const AccessibleElement& element) const;
    };
    // The answer `question` gives on the main thread; nothing when it did not come in time.
    template <typename T> std::optional<T> ask(std::function<std::optional<T>(Paths&)> question);

    // Shared with the jobs on the main thread, which may outlive a question that timed out.
    std::shared_ptr<Paths> m_paths = std::make_shared<Paths>();
};

} // namespace vantro
