#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AtspiObjectReader.h"

#include <QDeadlineTimer>
#include <QList>
#include <QStringList>

#include <optional>

namespace vantro {

// Finds the focused object of one application as assistive technology does, within a deadline.
// The objects it announced are checked first (still FOCUSED, and SHOWING or VISIBLE: toolkits
// set one or the other), the most recent that takes text winning. Only when none of them does,
// the application's active window is searched: with one Collection query where the toolkit
// offers it, otherwise a level at a time with every object of a level asked at once. The search
// prefers the deepest focused object that takes text; a password field on the way is taken
// whatever else holds the focus. Used on the bus's thread.
class AtspiFocusFinder {
public:
    struct Found {
        // The field: a password field, or else an object that takes text.
        std::optional<AccessibleElement> field;
        // The field was found by searching the window, not among the announced objects.
        bool searched = false;
        // A focused object that takes no text, when no field was found.
        std::optional<AccessibleElement> other;
    };

    explicit AtspiFocusFinder(AtspiObjectReader& reader);

    // `announced` are the paths the application announced as focused, most recent first.
    Found find(const QString& application, const QStringList& announced, const QDeadlineTimer& deadline);

private:
    using Kind = AtspiObjectReader::Kind;
    // The best of the focused objects seen so far.
    struct Choice {
        std::optional<AccessibleElement> secure;
        std::optional<AccessibleElement> editable;
        std::optional<AccessibleElement> other;
    };

    // Takes `element` into `choice` if it still holds the focus.
    void consider(Choice& choice, const AccessibleElement& element, const std::optional<Kind>& kind,
        const QList<quint32>& words, const QDeadlineTimer& deadline);
    Choice search(const AccessibleElement& window, const QDeadlineTimer& deadline);

    AtspiObjectReader& m_reader;
};

} // namespace vantro
