/*
 * Drives the mode picker by real mouse clicks and checks what reaches its caller and what it then
 * shows. A click writes the mode through the binding, then calls onChange, and the pill settles on
 * whatever the binding reads back. The fixture keeps the caller's state, the window and the picker
 * together and sets the language before the picker is built. Tests that change the stored mode
 * directly must call refresh, as the picker is not told of it.
 */
#include "ControlScreenshots.h"
#include "UI/LanguageScope.h"
#include "UI/VantroModePicker.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

namespace vantro {
namespace {

    // The caller's side: a stored mode, a binding that may ignore writes, and the onChange calls.
    struct Caller {
        DictationMode mode = DictationMode::smart;
        bool ignoresWrites = false;
        QList<DictationMode> writes;
        QList<DictationMode> changes;

        // Both functions capture this, so the Caller must stay in place for as long as the picker
        // may use them.
        VantroModePicker::Binding binding()
        {
            return { [this] { return mode; },
                [this](DictationMode written) {
                    // Recorded before the ignore check, so a refused write still shows up as an
                    // attempt.
                    writes << written;
                    if (!ignoresWrites)
                        mode = written;
                } };
        }
        std::function<void(DictationMode)> onChange()
        {
            return [this](DictationMode tapped) {
                // The binding has been written before onChange runs.
                EXPECT_EQ(writes.size(), changes.size() + 1);
                changes << tapped;
            };
        }
    };

    class VantroModePickerTest : public ::testing::Test {
    protected:
        // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use picker
        // without checking it.
        void SetUp() override
        {
            scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
            picker = new VantroModePicker(caller.binding(), caller.onChange(), &window);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }

        // With no position given, QTest clicks the middle of the option.
        void tap(DictationMode mode) { QTest::mouseClick(picker->option(mode), Qt::LeftButton); }

        // Reads the state that assistive tools see, apart from isSelected. An option without an
        // accessible interface counts as unchecked.
        bool accessiblyChecked(DictationMode mode)
        {
            QAccessibleInterface* option = QAccessible::queryAccessibleInterface(picker->option(mode));
            return option && option->state().checked;
        }

        // Declared before window so that it is destroyed after it: the window deletes the picker,
        // whose binding points into this object.
        Caller caller;
        QWidget window;
        LanguageScope* scope = nullptr;
        VantroModePicker* picker = nullptr;
    };

    // The sizes add up: 3 + 87 + 87 + 3 = 180 across and 3 + 30 + 3 = 36 down, with the second
    // option starting at 3 + 87 = 90.
    TEST_F(VantroModePickerTest, FixedSizesIdentifiersAndTexts)
    {
        EXPECT_EQ(picker->objectName(), u"home.mode-picker");
        EXPECT_EQ(picker->size(), QSize(180, 36));
        ModePickerOption* smart = window.findChild<ModePickerOption*>(QStringLiteral("home.mode.smart"));
        ModePickerOption* verbatim = window.findChild<ModePickerOption*>(QStringLiteral("home.mode.verbatim"));
        ASSERT_NE(smart, nullptr);
        ASSERT_NE(verbatim, nullptr);
        EXPECT_EQ(smart->geometry(), QRect(3, 3, 87, 30));
        EXPECT_EQ(verbatim->geometry(), QRect(90, 3, 87, 30));
        EXPECT_EQ(smart->font(), VantroTheme::control());

        EXPECT_EQ(picker->accessibleName(), u"听写模式");
        EXPECT_EQ(smart->text(), u"智能整理");
        EXPECT_EQ(verbatim->text(), u"逐字记录");
        // The same option objects are read again, so the switch must change their texts in place
        // and not rebuild them.
        scope->setLanguage(VantroLanguage::english);
        EXPECT_EQ(picker->accessibleName(), u"Dictation mode");
        EXPECT_EQ(smart->text(), u"Formatted");
        EXPECT_EQ(verbatim->text(), u"Verbatim");
        EXPECT_EQ(smart->objectName(), u"home.mode.smart") << "identifiers do not change with the language";

        QAccessibleInterface* container = QAccessible::queryAccessibleInterface(picker);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->childCount(), 2);
    }

    // Comparing whole lists checks the count along with the value: a second write or call would
    // add an entry and fail.
    TEST_F(VantroModePickerTest, TappingTheOtherOptionWritesItCallsOnChangeOnceAndMovesThePill)
    {
        EXPECT_TRUE(accessiblyChecked(DictationMode::smart));
        EXPECT_FALSE(accessiblyChecked(DictationMode::verbatim));
        tap(DictationMode::verbatim);
        EXPECT_EQ(caller.writes, QList { DictationMode::verbatim });
        EXPECT_EQ(caller.changes, QList { DictationMode::verbatim });
        EXPECT_TRUE(picker->option(DictationMode::verbatim)->isSelected());
        EXPECT_FALSE(picker->option(DictationMode::smart)->isSelected());
        EXPECT_TRUE(accessiblyChecked(DictationMode::verbatim));
        EXPECT_FALSE(accessiblyChecked(DictationMode::smart));
    }

    // A tap on the current mode is not swallowed; the caller hears of it just like any other tap.
    TEST_F(VantroModePickerTest, TappingTheSelectedOptionWritesTheSameModeAndCallsOnChangeOnce)
    {
        tap(DictationMode::smart);
        EXPECT_EQ(caller.writes, QList { DictationMode::smart });
        EXPECT_EQ(caller.changes, QList { DictationMode::smart });
        EXPECT_TRUE(picker->option(DictationMode::smart)->isSelected());
    }

    // The pill follows the value read from the binding, not the tap. The write is refused here, so
    // smart stays selected although onChange has run.
    TEST_F(VantroModePickerTest, BindingThatIgnoresWritesKeepsThePillWhereTheCallerSays)
    {
        caller.ignoresWrites = true;
        tap(DictationMode::verbatim);
        EXPECT_EQ(caller.changes, QList { DictationMode::verbatim });
        EXPECT_TRUE(picker->option(DictationMode::smart)->isSelected());
        EXPECT_FALSE(picker->option(DictationMode::verbatim)->isSelected());

        // A change from elsewhere moves the pill once the caller refreshes.
        caller.mode = DictationMode::verbatim;
        picker->refresh();
        EXPECT_TRUE(picker->option(DictationMode::verbatim)->isSelected());
    }

    // Taps both options, because the selected one would also write and call onChange if the picker
    // were enabled.
    TEST_F(VantroModePickerTest, DisabledPickerIgnoresTaps)
    {
        picker->setEnabled(false);
        tap(DictationMode::verbatim);
        tap(DictationMode::smart);
        EXPECT_TRUE(caller.writes.isEmpty());
        EXPECT_TRUE(caller.changes.isEmpty());
        EXPECT_TRUE(picker->option(DictationMode::smart)->isSelected());
    }

    TEST_F(VantroModePickerTest, SelectedPillIsFilledWithThePrimaryControlColour)
    {
        Appearance::force(&window, ColorScheme::light);
        const QImage image = picker->grab().toImage();
        // A grab is in device pixels while the points are in widget coordinates; at a ratio of 2,
        // (10, 18) becomes (20, 36).
        const qreal ratio = image.devicePixelRatio();
        // Both points sit at half the height but near the left edge of their option, 7 and 10
        // pixels in, to read the fill instead of the text.
        const QColor smartCentre = image.pixelColor(QPoint(10, 18) * ratio);
        const QColor verbatimCentre = image.pixelColor(QPoint(100, 18) * ratio);
        EXPECT_EQ(smartCentre, VantroTheme::Palette::primaryControl().resolve(ColorScheme::light));
        EXPECT_EQ(verbatimCentre, VantroTheme::Palette::raised().resolve(ColorScheme::light));
    }

    TEST(VantroModePickerScreenshots, BothLanguagesAndAppearances)
    {
        // Captured by reference, which works because the helper is called while this variable is
        // still in scope.
        DictationMode mode = DictationMode::smart;
        test::saveControlScreenshots(QStringLiteral("mode-picker"), [&](QWidget* host) {
            return new VantroModePicker({ [&] { return mode; }, [&](DictationMode written) { mode = written; } }, nullptr, host);
        });
    }

} // namespace
} // namespace vantro
