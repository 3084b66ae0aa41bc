/*
 * Reads what an accessible object is at the moment of the call, without relying on earlier
 * answers. An element of this process is read directly; for another, four questions go over the
 * bus and their answers are gathered into facts, which are then described as attributes. Either
 * way the budget becomes a deadline, and an object that cannot be read gives an empty result.
 */
#include "Platform/Accessibility/AtspiCurrentLook.h"

#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"
#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiObjectReader.h"
#include "Platform/Accessibility/OwnAccessibleWidgets.h"

#include <QDBusArgument>
#include <QMap>
#include <QStringList>

#include <atspi/atspi-constants.h>

namespace vantro {

using namespace Qt::StringLiterals;

std::optional<AtspiObjectFacts> atspiObjectNow(
    AtspiBus& bus, const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    const QString accessible = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);
    // Answers come back in the order of these requests, and the indexes below rely on it.
    const QList<std::optional<QDBusMessage>> answers = bus.callAll(
        { AtspiObjectReader::request(element, accessible, u"GetState"_s),
            AtspiObjectReader::request(element, accessible, u"GetRole"_s),
            AtspiObjectReader::request(element, accessible, u"GetInterfaces"_s),
            AtspiObjectReader::request(element, accessible, u"GetAttributes"_s) },
        deadline);
    // One missing answer voids the whole result: with the attributes lost, for example, a password
    // input would otherwise pass for an ordinary one.
    for (const std::optional<QDBusMessage>& answer : answers) {
        if (!answer || answer->arguments().isEmpty())
            return std::nullopt;
    }
    AtspiObjectFacts facts;
    facts.states = AtspiObjectReader::stateWords(answers[0]);
    // An application may still answer for an object that is already gone, marking it defunct.
    if (facts.states.isEmpty() || hasAtspiState(facts.states, ATSPI_STATE_DEFUNCT))
        return std::nullopt;
    facts.role = answers[1]->arguments().first().toUInt();
    facts.editableText = answers[2]->arguments().first().toStringList().contains(
        QStringLiteral(ATSPI_DBUS_INTERFACE_EDITABLE_TEXT));
    // Read whatever the role: a page may give a password input any role, and its type still
    // says what it is.
    QMap<QString, QString> attributes;
    answers[3]->arguments().first().value<QDBusArgument>() >> attributes;
    // Without the attribute the value is empty and the result false; "Password" counts as
    // "password".
    facts.passwordInput = attributes.value(u"text-input-type"_s).compare("password"_L1, Qt::CaseInsensitive) == 0;
    return facts;
}

std::optional<AccessibleElementAttributes> AtspiAccessibilityDesktop::currentAttributes(
    const AccessibleElement& element, std::chrono::milliseconds budget)
{
    // Our own widgets are read in process, as they are now.
    if (OwnAccessibleWidgets::isOwn(element)) {
        AccessibleElementAttributes own = attributesWithin(element, QDeadlineTimer(budget));
        return own.role ? std::optional(std::move(own)) : std::nullopt;
    }
    const std::optional<AtspiObjectFacts> now = atspiObjectNow(m_bus, element, QDeadlineTimer(budget));
    return now ? std::optional(describeAtspiObject(*now)) : std::nullopt;
}

} // namespace vantro
