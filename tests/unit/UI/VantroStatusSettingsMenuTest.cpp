/*
 * Tests the status settings menu: the size and place of its four rows, their icons and titles, and
 * the action a click on each one runs. The fixture builds the menu inside one window whose
 * LanguageScope starts in simplified Chinese, so a later switch of that scope must retitle rows
 * that already exist. Clicks are counted by callbacks handed to build(). One test checks a row
 * without the menu, and the last one saves screenshots.
 */
#include "ControlScreenshots.h"
#include "UI/LanguageScope.h"
#include "UI/VantroStatusSettingsMenu.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantro {
namespace {

    class VantroStatusSettingsMenuTest : public ::testing::Test {
    protected:
        // A failed ASSERT returns from build() alone, not from the test that called it: the
        // failure is recorded and the test body goes on.
        void build(VantroStatusSettingsMenu::Actions actions)
        {
            scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
            // The window is the parent and deletes the menu, so the fixture keeps a plain pointer
            // and never frees it.
            menu = new VantroStatusSettingsMenu(std::move(actions), &window);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }

        VantroStatusSettingsMenu::Actions counting()
        {
            // The order of the callbacks is the order of the rows: clicks[i] counts the runs of
            // row i.
            return { [this] { ++clicks[0]; }, [this] { ++clicks[1]; }, [this] { ++clicks[2]; }, [this] { ++clicks[3]; } };
        }

        QWidget window;
        LanguageScope* scope = nullptr;
        VantroStatusSettingsMenu* menu = nullptr;
        std::array<int, 4> clicks {};
    };

    TEST_F(VantroStatusSettingsMenuTest, FourRowsOfFixedSizeWithTheirIconsAndTitlesInBothLanguages)
    {
        build(counting());
        EXPECT_EQ(menu->size(), QSize(150, 176));
        const QList<QAbstractButton*> rows = menu->rows();
        ASSERT_EQ(rows.size(), 4);
        const QStringList icons
            = { QStringLiteral("VantroStatusSparkles"), QStringLiteral("VantroStatusKeyboard"), QStringLiteral("VantroStatusDictionary"), QStringLiteral("VantroStatusInfo") };
        // The third icon is wider than its slot: 22.222 centred at x = 9 reaches from about -2.1
        // to 20.1. That is why the centre is compared below and not the left edge.
        const QList<qreal> iconSizes = { 18, 18, 22.222, 18 };
        for (int index = 0; index < 4; ++index) {
            auto* row = qobject_cast<StatusSettingsRow*>(rows[index]);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->geometry(), QRect(0, 44 * index, 150, 44));
            EXPECT_EQ(row->iconAsset(), icons[index]);
            EXPECT_DOUBLE_EQ(row->iconSize(), iconSizes[index]);
            EXPECT_DOUBLE_EQ(row->iconRect().center().x(), 9) << "centred in the 18-point slot";
            EXPECT_TRUE(row->objectName().isEmpty()) << "rows carry no identifiers of their own";
        }
        const auto titles = [&] {
            QStringList texts;
            for (QAbstractButton* row : rows)
                texts << row->text();
            return texts;
        };
        EXPECT_EQ(titles(), (QStringList { QStringLiteral("AI 识别服务"), QStringLiteral("快捷键"), QStringLiteral("词典"), QStringLiteral("关于 Vantro") }));
        scope->setLanguage(VantroLanguage::english);
        EXPECT_EQ(titles(), (QStringList { QStringLiteral("AI Services"), QStringLiteral("Shortcut"), QStringLiteral("Dictionary"), QStringLiteral("About Vantro") }));
        EXPECT_EQ(rows[0]->accessibleName(), u"AI Services");
    }

    TEST_F(VantroStatusSettingsMenuTest, EveryPointOfARowRunsItsActionOnce)
    {
        build(counting());
        const QList<QAbstractButton*> rows = menu->rows();
        for (int index = 0; index < 4; ++index) {
            // Points are in the row's own coordinates, counted from 0, so (149, 43) is the last
            // pixel of a 150 by 44 row. Five clicks must give a count of exactly 5: a dead spot
            // gives less, a double run more.
            for (const QPoint point : { QPoint(9, 22), QPoint(70, 22), QPoint(140, 22), QPoint(1, 1), QPoint(149, 43) })
                QTest::mouseClick(rows[index], Qt::LeftButton, {}, point);
            EXPECT_EQ(clicks[index], 5) << "row " << index;
        }
        // Clicking through the menu's own coordinates reaches the row under the point.
        EXPECT_EQ(menu->childAt(75, 44 * 2 + 30), rows[2]);
    }

    TEST_F(VantroStatusSettingsMenuTest, LeftOutActionsDoNothing)
    {
        int shortcut = 0;
        // The other callbacks keep their defaults. Their rows must still exist and accept a click
        // without running anything.
        build({ .showShortcutEditor = [&] { ++shortcut; } });
        ASSERT_EQ(menu->rows().size(), 4);
        for (QAbstractButton* row : menu->rows())
            QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_EQ(shortcut, 1);
    }

    TEST(StatusSettingsRow, LongTitleShrinksToEightyTwoPercentThenIsCut)
    {
        QWidget host;
        StatusSettingsRow row(QStringLiteral("VantroStatusInfo"), 18, &host);
        row.setText(QStringLiteral("About"));
        EXPECT_EQ(row.titleFont().pixelSize(), 14);
        EXPECT_EQ(row.displayedTitle(), u"About");
        row.setText(QStringLiteral("A title that needs far more room than the row has"));
        EXPECT_EQ(row.titleFont().pixelSize(), 12) << "14 × 0.82 = 11.48, the smallest whole size at or above it";
        EXPECT_TRUE(row.displayedTitle().endsWith(QChar(0x2026)));
    }

    TEST(VantroStatusSettingsMenuScreenshots, BothLanguagesAndAppearances)
    {
        test::saveControlScreenshots(
            QStringLiteral("status-settings-menu"), [](QWidget* host) { return new VantroStatusSettingsMenu({}, host); });
    }

} // namespace
} // namespace vantro
