#include "Services/AccessibilityPasteCommandQuery.h"

#include "Platform/Accessibility/FakeAccessibilityDesktop.h"
#include "Support/FakeClock.h"
#include "Support/MonotonicClock.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using App = FakeAccessibilityDesktop::Application;
using Object = FakeAccessibilityDesktop::Object;

constexpr qint32 editor = 500;
constexpr std::chrono::milliseconds budget = AccessibilityPasteCommandQuery::walkBound;

AccessibleElementAttributes item(const std::optional<QString>& key = std::nullopt, int modifiers = 0)
{
    AccessibleElementAttributes attributes;
    attributes.role = u"AXMenuItem"_s;
    attributes.enabled = true;
    attributes.commandCharacter = key;
    attributes.commandModifiers = key ? std::optional(modifiers) : std::nullopt;
    return attributes;
}

// An editor's menu bar as toolkits lay it out: File (with a long recent-files submenu),
// Edit (Copy, Paste Special with Shift, Paste), and a long View menu after it.
struct Menus {
    Menus()
    {
        desktop->applications[editor] = App { std::nullopt, std::nullopt, u"/bar"_s };
        add(u"/bar"_s, item(), { u"/file"_s, u"/edit"_s, u"/view"_s });
        QList<QString> recent;
        for (int i = 0; i < 40; ++i) {
            recent.append(u"/recent/"_s + QString::number(i));
            add(recent.last(), item());
        }
        add(u"/file"_s, item(), { u"/open"_s, u"/recent"_s });
        add(u"/open"_s, item(u"o"_s));
        add(u"/recent"_s, item(), recent);
        add(u"/edit"_s, item(), { u"/copy"_s, u"/paste-special"_s, u"/paste"_s });
        add(u"/copy"_s, item(u"c"_s));
        add(u"/paste-special"_s, item(u"V"_s, 1));
        add(u"/paste"_s, item(u"v"_s));
        QList<QString> views;
        for (int i = 0; i < 60; ++i) {
            views.append(u"/view/"_s + QString::number(i));
            add(views.last(), item());
        }
        add(u"/view"_s, item(), views);
    }
    void add(const QString& path, const AccessibleElementAttributes& attributes,
        const QList<QString>& children = {})
    {
        desktop->objects[path] = Object { editor, attributes, {}, children };
    }

    std::shared_ptr<FakeAccessibilityDesktop> desktop = std::make_shared<FakeAccessibilityDesktop>();
    std::shared_ptr<FakeClock<MonotonicClock>> clock = std::make_shared<FakeClock<MonotonicClock>>();
    AccessibilityPasteCommandQuery query { desktop, clock };
};

// The menus are read in the order a person reads them: Paste, in the second menu, is found
// without reading the menus after it, and skipping the Shift variant.
TEST(AccessibilityPasteCommandQueryTest, FindsPasteInReadingOrderAndRemembersIt)
{
    Menus menus;
    EXPECT_TRUE(menus.query.isPlainTextPasteCommandEnabled({ editor }, budget, PasteChord::controlV));
    EXPECT_TRUE(menus.desktop->attributesAsked.contains(u"/paste-special"_s));
    EXPECT_EQ(menus.desktop->attributesAsked.last(), u"/paste"_s);
    EXPECT_FALSE(menus.desktop->attributesAsked.contains(u"/view"_s));

    // Next time the item found answers alone, with its state now.
    menus.desktop->attributesAsked.clear();
    menus.desktop->objects[u"/paste"_s].attributes.enabled = false;
    EXPECT_FALSE(menus.query.isPlainTextPasteCommandEnabled({ editor }, budget, PasteChord::controlV));
    EXPECT_EQ(menus.desktop->attributesAsked, QList<QString> { u"/paste"_s });
    EXPECT_EQ(menus.desktop->menuBudgets.size(), 1);

    // An item that is no longer a paste item sends the query back to the menus.
    menus.desktop->objects[u"/paste"_s].attributes = item(u"x"_s);
    menus.desktop->objects[u"/view/59"_s].attributes = item(u"v"_s);
    EXPECT_TRUE(menus.query.isPlainTextPasteCommandEnabled({ editor }, budget, PasteChord::controlV));
    EXPECT_EQ(menus.desktop->menuBudgets.size(), 2);
}

// The item looked for is the one the paste will press: in a terminal Control+Shift+V (the
// editor's Shift variant here), never an item that needs Alt as well.
TEST(AccessibilityPasteCommandQueryTest, LooksForTheItemOfThePastesChord)
{
    Menus menus;
    EXPECT_TRUE(menus.query.isPlainTextPasteCommandEnabled({ editor }, budget, PasteChord::controlShiftV));
    EXPECT_EQ(menus.desktop->attributesAsked.last(), u"/paste-special"_s);
    // Remembered, and asked again with the chord of each question.
    EXPECT_TRUE(menus.query.isPlainTextPasteCommandEnabled({ editor }, budget, PasteChord::controlV));
    EXPECT_EQ(menus.desktop->attributesAsked.last(), u"/paste"_s);

    for (const int modifiers : { 2, 3 }) { // Control+Alt+V, Control+Alt+Shift+V
        SCOPED_TRACE(modifiers);
        Menus other;
        other.desktop->objects[u"/paste-special"_s].attributes = item(u"V"_s, modifiers);
        EXPECT_FALSE(other.query.isPlainTextPasteCommandEnabled({ editor }, budget, PasteChord::controlShiftV));
    }
}

// Menus that answer slowly are read for the bound (or the shorter budget given) and no
// longer; what was not read offers no paste, and the answer says it was cut short. Each
// question about an item is itself held to what is left of that time, so one slow item cannot
// stretch a glance at the menus.
TEST(AccessibilityPasteCommandQueryTest, EndsWithinItsBound)
{
    const struct {
        std::chrono::milliseconds perObject;
        std::chrono::milliseconds budget;
        bool offers;
    } cases[] = {
        { 1ms, budget, true }, { 10ms, budget, false }, { 1ms, 30ms, false },
        { 1ms, 1000ms, true }, // never more than the walk's own bound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.perObject.count() << " ms per object, budget " << c.budget.count());
        Menus menus;
        menus.desktop->onQuery = [&] { menus.clock->advance(c.perObject); };
        const Clock::Instant start = menus.clock->now();
        EXPECT_EQ(menus.query.isPlainTextPasteCommandEnabled({ editor }, c.budget, PasteChord::controlV), c.offers);
        EXPECT_EQ(menus.query.lastAnswerCutShort(), !c.offers);
        const auto bound = std::min(c.budget, AccessibilityPasteCommandQuery::walkBound);
        EXPECT_LE(menus.clock->now() - start, bound + 2 * c.perObject);
        EXPECT_EQ(menus.desktop->menuBudgets.value(0), bound);
        ASSERT_FALSE(menus.desktop->questionBudgets.isEmpty());
        std::chrono::milliseconds previous = bound;
        for (const std::chrono::milliseconds questionBudget : std::as_const(menus.desktop->questionBudgets)) {
            EXPECT_LE(questionBudget, previous);
            previous = questionBudget;
        }
    }
}

TEST(AccessibilityPasteCommandQueryTest, NoMenuBarOrNoProcessOffersNoPaste)
{
    Menus menus;
    menus.desktop->applications[editor].menuBar.reset();
    EXPECT_FALSE(menus.query.isPlainTextPasteCommandEnabled({ editor }, budget, PasteChord::controlV));
    EXPECT_FALSE(menus.query.lastAnswerCutShort()) << "a menu bar that is not there is an answer";
    EXPECT_FALSE(menus.query.isPlainTextPasteCommandEnabled({ 1, 0 }, budget, PasteChord::controlV));
    EXPECT_FALSE(menus.query.lastAnswerCutShort());
    EXPECT_TRUE(menus.desktop->attributesAsked.isEmpty());
}

} // namespace
} // namespace vantro
