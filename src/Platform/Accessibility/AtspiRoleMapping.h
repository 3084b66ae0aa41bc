#pragma once

#include "Platform/Accessibility/AccessibleElementAttributes.h"

#include <QList>
#include <QtGlobal>

class QWidget;

namespace vantro {

// The kinds the focus rules speak of ("AXTextField", "AXTextArea", "AXComboBox", "AXWebArea",
// a secure subrole for password fields, …), for our own widgets and for AT-SPI objects.

// What is known of one AT-SPI object when its kind is decided. Toolkits disagree on what they
// set on the objects around a field, so the kind rests on the object's own role, states and
// interfaces only.
struct AtspiObjectFacts {
    quint32 role = 0;
    // The state words as GetState returns them.
    QList<quint32> states;
    // It offers the EditableText interface.
    bool editableText = false;
    // A web page marks it as a password input (the object attribute "text-input-type").
    bool passwordInput = false;
};

bool hasAtspiState(const QList<quint32>& words, int state);

// Whether text typed or pasted there changes the object: EDITABLE or the EditableText
// interface, unless it is read-only. A terminal takes pasted text though no toolkit marks it
// editable.
bool acceptsText(const AtspiObjectFacts& facts);

// A password field: its role, or a web page's password input whatever role the page gave it.
bool isSecureObject(const AtspiObjectFacts& facts);

// The object as the focus rules see it: an entry is an "AXTextField" (a password field adds the
// subrole "AXSecureTextField"); a multi-line text, an editable paragraph, section, heading or
// document (rich editors, contenteditable) and a terminal are "AXTextArea"; a web document
// "AXWebArea"; a combo box "AXComboBox"; menus "AXMenuItem" and "AXMenuBar". Any other object,
// and a paragraph, section or document that takes no text, keeps its number ("atspi:<n>").
// The identifier and a menu item's accelerator are not read here.
AccessibleElementAttributes describeAtspiObject(const AtspiObjectFacts& facts);

// Our own widget as the rules see other applications' objects.
AccessibleElementAttributes ownWidgetAttributes(QWidget* widget);

} // namespace vantro
