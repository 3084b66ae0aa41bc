#pragma once

#include <QString>

#include <optional>

namespace vantro {

// What capture needs to know of one accessible object. Roles use the product's vocabulary:
// an entry is "AXTextField" (a password entry adds the subrole "AXSecureTextField"), a
// multi-line text, an editable paragraph, section or document, or a terminal "AXTextArea", a
// combo box "AXComboBox", a web document "AXWebArea", a menu item "AXMenuItem"; other objects
// keep the accessibility bus's own role (AtspiRoleMapping says which is which). Every field is
// absent when the application did not answer in time.
struct AccessibleElementAttributes {
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<bool> enabled;
    // Whether text typed or pasted there changes it (EDITABLE, the EditableText interface, a
    // terminal).
    bool valueSettable = false;
    // The developer-given identifier (a Qt widget's objectName).
    std::optional<QString> identifier;
    bool terminal = false;
    // The object says it is still being built or loaded (BUSY): a page whose tree lags behind.
    bool busy = false;
    // It holds the keyboard focus (FOCUSED); a window: it is the active one (ACTIVE).
    bool focused = false;
    bool active = false;
    // For menu items: the key of the accelerator ("V") and what it needs beyond Control: 0 for
    // Control alone, otherwise 1 for Shift, 2 for Alt and 4 for any other modifier, added.
    std::optional<QString> commandCharacter;
    std::optional<int> commandModifiers;

    friend bool operator==(const AccessibleElementAttributes&, const AccessibleElementAttributes&) = default;
};

} // namespace vantro
