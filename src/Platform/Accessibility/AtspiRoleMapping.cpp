#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <atspi/atspi-constants.h>

namespace vantro {

using namespace Qt::StringLiterals;

AccessibleElementAttributes ownWidgetAttributes(QWidget* widget)
{
    AccessibleElementAttributes result;
    result.enabled = widget->isEnabled();
    result.identifier = widget->objectName();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        result.role = u"AXTextField"_s;
        if (line->echoMode() != QLineEdit::Normal)
            result.subrole = u"AXSecureTextField"_s;
        result.valueSettable = !line->isReadOnly();
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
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

void describeRole(quint32 role, AccessibleElementAttributes& result)
{
    switch (static_cast<AtspiRole>(role)) {
    case ATSPI_ROLE_ENTRY:
        result.role = u"AXTextField"_s;
        break;
    case ATSPI_ROLE_PASSWORD_TEXT:
        result.role = u"AXTextField"_s;
        result.subrole = u"AXSecureTextField"_s;
        break;
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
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
        result.role = u"atspi:"_s + QString::number(role);
        break;
    }
}

} // namespace vantro
