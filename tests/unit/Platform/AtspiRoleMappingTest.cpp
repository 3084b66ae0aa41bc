/*
 * Checks describeAtspiObject, which turns the facts read from an AT-SPI object into the attributes
 * the focus rules use. The tests need no bus: `words` packs the states into the bit form the facts
 * carry, and the result is compared field by field. One table covers role, subrole, settable value
 * and terminal together, since these depend on role, states and flags in combination. The later
 * tests vary the states alone, for enabled, busy, focused and active.
 */
#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <initializer_list>
#include <string>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;

// Packs states as a bit set of two 32-bit words, lowest states first. State number 40 lands in
// word 40 / 32 = 1 at bit 40 % 32 = 8. Two words hold states 0 to 63; a higher one would index
// past the list.
QList<quint32> words(std::initializer_list<AtspiStateType> states)
{
    QList<quint32> result(2, 0);
    for (const AtspiStateType state : states)
        result[state / 32] |= 1u << (state % 32);
    return result;
}

// The kind of an object the rules do not name: its role's number.
QString number(AtspiRole role)
{
    // The prefix keeps an unmapped role apart from the AX names while still showing which role it
    // was.
    return u"atspi:"_s + QString::number(role);
}

struct KindCase {
    std::string name;
    // Filled by position: role and state words, then two flags that most rows leave out. The first
    // makes TextWithEditableTextOnly settable without the editable state; the second makes
    // WebPasswordInputWithAnotherRole secure although its role is a plain entry.
    AtspiObjectFacts facts;
    QString role;
    std::optional<QString> subrole;
    bool valueSettable;
    // Defaults to false so that only the Terminal row has to name it.
    bool terminal = false;
};

// What each toolkit's focused object is to the focus rules: the kind rests on the object's own
// role, states and interfaces, never on its role name alone.
TEST(AtspiRoleMappingTest, MapsEachFocusedObjectToTheKindItIs)
{
    const auto editable = words({ ATSPI_STATE_EDITABLE, ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING });
    const auto shown = words({ ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING });
    // Carries the editable and the read-only state together: read-only wins, so the value is not
    // settable although the role stays AXTextField.
    const auto readOnly = words({ ATSPI_STATE_EDITABLE, ATSPI_STATE_READ_ONLY, ATSPI_STATE_FOCUSED });
    // Several roles appear both with and without the editable state. A section becomes AXTextArea
    // when editable and keeps its number otherwise, while a web document is AXWebArea either way
    // and only its settable value changes. The terminal is settable even though its states lack
    // editable.
    const KindCase cases[] = {
        { "Entry", { ATSPI_ROLE_ENTRY, editable }, u"AXTextField"_s, std::nullopt, true },
        { "ReadOnlyEntry", { ATSPI_ROLE_ENTRY, readOnly }, u"AXTextField"_s, std::nullopt, false },
        { "PasswordText", { ATSPI_ROLE_PASSWORD_TEXT, editable }, u"AXTextField"_s, u"AXSecureTextField"_s,
            true },
        { "WebPasswordInputWithAnotherRole", { ATSPI_ROLE_ENTRY, editable, false, true }, u"AXTextField"_s,
            u"AXSecureTextField"_s, true },
        { "MultiLineText", { ATSPI_ROLE_TEXT, editable }, u"AXTextArea"_s, std::nullopt, true },
        { "TextWithEditableTextOnly", { ATSPI_ROLE_TEXT, shown, true }, u"AXTextArea"_s, std::nullopt, true },
        { "ContentEditableSection", { ATSPI_ROLE_SECTION, editable }, u"AXTextArea"_s, std::nullopt, true },
        { "OfficeParagraph", { ATSPI_ROLE_PARAGRAPH, editable, true }, u"AXTextArea"_s, std::nullopt, true },
        { "EditableHeading", { ATSPI_ROLE_HEADING, editable }, u"AXTextArea"_s, std::nullopt, true },
        { "EditableDocument", { ATSPI_ROLE_DOCUMENT_TEXT, editable }, u"AXTextArea"_s, std::nullopt, true },
        { "PlainSection", { ATSPI_ROLE_SECTION, shown }, number(ATSPI_ROLE_SECTION), std::nullopt, false },
        { "PlainParagraph", { ATSPI_ROLE_PARAGRAPH, shown }, number(ATSPI_ROLE_PARAGRAPH), std::nullopt,
            false },
        { "EditableWebDocument", { ATSPI_ROLE_DOCUMENT_WEB, editable }, u"AXWebArea"_s, std::nullopt, true },
        { "WebDocument", { ATSPI_ROLE_DOCUMENT_WEB, shown }, u"AXWebArea"_s, std::nullopt, false },
        { "EditableComboBox", { ATSPI_ROLE_COMBO_BOX, editable }, u"AXComboBox"_s, std::nullopt, true },
        { "ComboBox", { ATSPI_ROLE_COMBO_BOX, shown }, u"AXComboBox"_s, std::nullopt, false },
        { "Terminal", { ATSPI_ROLE_TERMINAL, shown }, u"AXTextArea"_s, std::nullopt, true, true },
        { "Filler", { ATSPI_ROLE_FILLER, shown }, number(ATSPI_ROLE_FILLER), std::nullopt, false },
        { "PageTab", { ATSPI_ROLE_PAGE_TAB, shown }, number(ATSPI_ROLE_PAGE_TAB), std::nullopt, false },
        { "Frame", { ATSPI_ROLE_FRAME, words({ ATSPI_STATE_ACTIVE }) }, number(ATSPI_ROLE_FRAME),
            std::nullopt, false },
        { "MenuItem", { ATSPI_ROLE_MENU_ITEM, words({ ATSPI_STATE_ENABLED }) }, u"AXMenuItem"_s, std::nullopt,
            false },
        { "MenuBar", { ATSPI_ROLE_MENU_BAR, shown }, u"AXMenuBar"_s, std::nullopt, false },
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AccessibleElementAttributes attributes = describeAtspiObject(c.facts);
        EXPECT_EQ(attributes.role, c.role);
        EXPECT_EQ(attributes.subrole, c.subrole);
        EXPECT_EQ(attributes.valueSettable, c.valueSettable);
        EXPECT_EQ(attributes.terminal, c.terminal);
    }
}

TEST(AtspiRoleMappingTest, EnabledFollowsEnabledOrSensitive)
{
    // Either state alone is enough. Showing alone is not, so a visible but greyed out menu item
    // counts as disabled.
    EXPECT_EQ(describeAtspiObject({ ATSPI_ROLE_MENU_ITEM, words({ ATSPI_STATE_SENSITIVE }) }).enabled, true);
    EXPECT_EQ(describeAtspiObject({ ATSPI_ROLE_MENU_ITEM, words({ ATSPI_STATE_ENABLED }) }).enabled, true);
    EXPECT_EQ(describeAtspiObject({ ATSPI_ROLE_MENU_ITEM, words({ ATSPI_STATE_SHOWING }) }).enabled, false);
}

// A browser's document says it is busy while its page is still loading and building its tree,
// and drops the state once the page is built.
TEST(AtspiRoleMappingTest, BusyFollowsTheBusyState)
{
    const auto loading = words({ ATSPI_STATE_BUSY, ATSPI_STATE_ENABLED, ATSPI_STATE_FOCUSABLE,
        ATSPI_STATE_FOCUSED, ATSPI_STATE_SENSITIVE, ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE });
    const AccessibleElementAttributes document = describeAtspiObject({ ATSPI_ROLE_DOCUMENT_WEB, loading });
    EXPECT_TRUE(document.busy);
    // The states include focused and enabled but not editable, and those must not make the page's
    // value settable.
    EXPECT_FALSE(document.valueSettable);
    auto built = loading;
    // Clears just the busy bit, which lies in the first word, so the other states stay equal and
    // only this bit can explain the changed answer. `built` is a separate value, so `loading`
    // keeps its bit.
    built[0] &= ~(1u << ATSPI_STATE_BUSY);
    EXPECT_FALSE(describeAtspiObject({ ATSPI_ROLE_DOCUMENT_WEB, built }).busy);
}

// The last look before the paste keys asks whether the field still holds the focus, and a window
// whether it is still the active one: each follows its own state and no other.
TEST(AtspiRoleMappingTest, FocusedAndActiveFollowTheirStates)
{
    // The role is the same in each row, so only the states can make a difference. The second row
    // is focusable but not focused, which must not count as holding the focus, and the last shows
    // that both can be true at once.
    const struct {
        QList<quint32> states;
        bool focused;
        bool active;
    } cases[] = {
        { words({ ATSPI_STATE_FOCUSED, ATSPI_STATE_FOCUSABLE, ATSPI_STATE_EDITABLE }), true, false },
        { words({ ATSPI_STATE_FOCUSABLE, ATSPI_STATE_EDITABLE, ATSPI_STATE_SHOWING }), false, false },
        { words({ ATSPI_STATE_ACTIVE, ATSPI_STATE_SHOWING }), false, true },
        { words({ ATSPI_STATE_FOCUSED, ATSPI_STATE_ACTIVE }), true, true },
    };
    for (const auto& c : cases) {
        const AccessibleElementAttributes described = describeAtspiObject({ ATSPI_ROLE_ENTRY, c.states });
        EXPECT_EQ(described.focused, c.focused);
        EXPECT_EQ(described.active, c.active);
    }
}

} // namespace
} // namespace vantro
