/*
 * Translates what is known of an AT-SPI object, or one of our own Qt widgets, into the same
 * AccessibleElementAttributes, so that a single vocabulary of role names covers both. For AT-SPI
 * objects the result rests on the given facts alone: state bits decide whether text is accepted,
 * and that answer in turn helps choose the role. Own widgets are read live instead, so
 * ownWidgetAttributes belongs on the main thread.
 */
#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <atspi/atspi-constants.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

// Objects that are text only when they take text: a rich editor's paragraph, a page's
// contenteditable section or heading, an office document.
bool isRichTextContainer(AtspiRole role)
{
    // A match here is not enough to call the object text: describeAtspiObject also requires it to
    // be settable.
    switch (role) {
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
        return true;
    default:
        return false;
    }
}

} // namespace

// Each word holds 32 states: state 40 is bit 8 of word 1. A list too short for the state, such as
// the empty one of an unanswered look, reads as not set.
bool hasAtspiState(const QList<quint32>& words, int state)
{
    return state >= 0 && words.size() > state / 32 && (words[state / 32] & (1u << (state % 32)));
}

bool acceptsText(const AtspiObjectFacts& facts)
{
    // Decided before the states are looked at, so even READ_ONLY does not rule a terminal out.
    if (facts.role == ATSPI_ROLE_TERMINAL)
        return true;
    return (hasAtspiState(facts.states, ATSPI_STATE_EDITABLE) || facts.editableText)
        && !hasAtspiState(facts.states, ATSPI_STATE_READ_ONLY);
}

bool isSecureObject(const AtspiObjectFacts& facts)
{
    return facts.role == ATSPI_ROLE_PASSWORD_TEXT || facts.passwordInput;
}

AccessibleElementAttributes describeAtspiObject(const AtspiObjectFacts& facts)
{
    AccessibleElementAttributes result;
    result.enabled = hasAtspiState(facts.states, ATSPI_STATE_ENABLED)
        || hasAtspiState(facts.states, ATSPI_STATE_SENSITIVE);
    // Must be set before the switch, whose default case reads it.
    result.valueSettable = acceptsText(facts);
    result.busy = hasAtspiState(facts.states, ATSPI_STATE_BUSY);
    result.focused = hasAtspiState(facts.states, ATSPI_STATE_FOCUSED);
    result.active = hasAtspiState(facts.states, ATSPI_STATE_ACTIVE);
    const auto role = static_cast<AtspiRole>(facts.role);
    switch (role) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_EDITBAR:
        result.role = u"AXTextField"_s;
        break;
    case ATSPI_ROLE_TEXT:
        result.role = u"AXTextArea"_s;
        break;
    case ATSPI_ROLE_TERMINAL:
        result.role = u"AXTextArea"_s;
        result.terminal = true;
        break;
    case ATSPI_ROLE_COMBO_BOX:
        result.role = u"AXComboBox"_s;
        break;
    case ATSPI_ROLE_DOCUMENT_WEB:
        result.role = u"AXWebArea"_s;
        break;
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
        result.role = u"AXMenuItem"_s;
        break;
    case ATSPI_ROLE_MENU_BAR:
        result.role = u"AXMenuBar"_s;
        break;
    default:
        // An editable paragraph becomes a text area, a read-only one keeps its role number.
        if (isRichTextContainer(role) && result.valueSettable)
            result.role = u"AXTextArea"_s;
        else
            result.role = u"atspi:"_s + QString::number(facts.role);
        break;
    }
    // Kept outside the switch so that it adds to whichever role was chosen: an editable section
    // marked as a password input is an "AXTextArea" with the secure subrole.
    if (isSecureObject(facts))
        result.subrole = u"AXSecureTextField"_s;
    return result;
}

AccessibleElementAttributes ownWidgetAttributes(QWidget* widget)
{
    AccessibleElementAttributes result;
    result.enabled = widget->isEnabled();
    result.identifier = widget->objectName();
    result.focused = widget->hasFocus();
    result.active = widget->isActiveWindow();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        result.role = u"AXTextField"_s;
        // Hidden and partly hidden echo modes count as secure too, not just Password.
        if (line->echoMode() != QLineEdit::Normal)
            result.subrole = u"AXSecureTextField"_s;
        result.valueSettable = !line->isReadOnly();
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        // QTextEdit and QPlainTextEdit do not derive from each other, so each needs its own cast.
        result.role = u"AXTextArea"_s;
        result.valueSettable = !text->isReadOnly();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        result.role = u"AXTextArea"_s;
        result.valueSettable = !plain->isReadOnly();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        result.role = u"AXComboBox"_s;
        result.valueSettable = combo->isEditable();
    } else {
        result.role = QString::fromLatin1(widget->metaObject()->className());
    }
    return result;
}

} // namespace vantro
