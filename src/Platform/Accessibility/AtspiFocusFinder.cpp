#include "Platform/Accessibility/AtspiFocusFinder.h"

#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <atspi/atspi-constants.h>

#include <algorithm>

namespace vantro {

namespace {

// Still holds the focus, and can be seen: toolkits mark a shown object SHOWING or VISIBLE, not
// always both, and leave FOCUSED on objects of hidden tabs and frames.
bool holdsFocus(const QList<quint32>& words)
{
    return hasAtspiState(words, ATSPI_STATE_FOCUSED)
        && (hasAtspiState(words, ATSPI_STATE_SHOWING) || hasAtspiState(words, ATSPI_STATE_VISIBLE))
        && !hasAtspiState(words, ATSPI_STATE_DEFUNCT);
}

} // namespace

AtspiFocusFinder::AtspiFocusFinder(AtspiObjectReader& reader)
    : m_reader(reader)
{
}

void AtspiFocusFinder::consider(Choice& choice, const AccessibleElement& element, const std::optional<Kind>& kind,
    const QList<quint32>& words, const QDeadlineTimer& deadline)
{
    if (!kind || !holdsFocus(words))
        return;
    m_reader.remember(element, *kind, words);
    const AtspiObjectFacts facts = m_reader.objectFacts(element, *kind, words, deadline);
    if (isSecureObject(facts)) {
        if (!choice.secure)
            choice.secure = element;
    } else if (acceptsText(facts)) {
        if (!choice.editable)
            choice.editable = element;
    } else if (!choice.other) {
        choice.other = element;
    }
}

AtspiFocusFinder::Found AtspiFocusFinder::find(
    const QString& application, const QStringList& announced, const QDeadlineTimer& deadline)
{
    Choice choice;
    if (!announced.isEmpty()) {
        QList<AccessibleElement> elements;
        for (const QString& path : announced)
            elements.append({ application, path });
        const QList<AtspiObjectReader::Look> seen = m_reader.look(elements, deadline);
        for (qsizetype i = 0; i < elements.size(); ++i)
            consider(choice, elements[i], seen[i].kind, seen[i].states, deadline);
        if (choice.secure || choice.editable)
            return { choice.secure ? choice.secure : choice.editable, false, std::nullopt };
    }
    // Nothing announced takes text: the field, if any, is found in the window in front.
    if (const std::optional<AccessibleElement> window = m_reader.activeWindow(application, deadline)) {
        const Choice found = search(*window, deadline);
        if (found.secure || found.editable)
            return { found.secure ? found.secure : found.editable, true, std::nullopt };
        if (!choice.other)
            choice.other = found.other;
    }
    return { std::nullopt, false, choice.other };
}

AtspiFocusFinder::Choice AtspiFocusFinder::search(const AccessibleElement& window, const QDeadlineTimer& deadline)
{
    Choice choice;
    // Where the toolkit answers for the whole window at once.
    if (std::optional<QList<AccessibleElement>> focused = m_reader.focusedObjects(window, deadline)) {
        // In tree order: the last of the nested focused objects is the deepest.
        std::reverse(focused->begin(), focused->end());
        const QList<AtspiObjectReader::Look> seen = m_reader.look(*focused, deadline);
        for (qsizetype i = 0; i < focused->size(); ++i)
            consider(choice, (*focused)[i], seen[i].kind, seen[i].states, deadline);
        return choice;
    }
    using Walk = AtspiObjectReader::Walk;
    m_reader.walkShown(window, deadline, false,
        [&](const AccessibleElement& element, const std::optional<Kind>&, const QList<quint32>& words) {
            if (!hasAtspiState(words, ATSPI_STATE_FOCUSED))
                return Walk::descend;
            // A level deeper than the last: what it finds replaces what was found above.
            Choice here;
            consider(here, element, m_reader.kinds({ element }, deadline).value(0), words, deadline);
            if (here.secure) {
                choice.secure = here.secure;
                return Walk::stop;
            }
            if (here.editable)
                choice.editable = here.editable;
            else if (here.other)
                choice.other = here.other;
            return Walk::descend;
        });
    return choice;
}

} // namespace vantro
