/*
 * Shows real sheets over a real main window and checks who decides about closing them. A sheet
 * takes its size from its content, adopts that content and sits centred on the main window. Escape
 * and close() only call the request callback; dismiss() is what hides the sheet and schedules its
 * deletion. The second test stacks two sheets and makes sure that a key press reaches the upper
 * one alone.
 */
#include "UI/SheetWindow.h"
#include "UI/LanguageScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

namespace vantro {
namespace {

TEST(SheetWindow, AFramelessWindowModalDialogOfTheMainWindowAtItsContentsSize)
{
    QWidget main;
    LanguageScope::apply(&main, VantroLanguage::english);
    main.setGeometry(100, 100, 720, 560);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* content = new QWidget;
    // Sized before the sheet is made, because the sheet takes its own size from the content.
    content->resize(480, 280);
    int requests = 0;
    // The sheet deletes itself after dismiss(), so a QPointer is used; it turns null when that
    // happens.
    QPointer<SheetWindow> sheet = new SheetWindow(&main, content, [&] { ++requests; });
    sheet->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
    EXPECT_EQ(sheet->parentWidget(), &main);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(sheet->size(), QSize(480, 280));
    // Equal limits make the sheet impossible to resize.
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
    // In numbers: the sheet starts at 100 + (720 - 480) / 2 = 220 and 100 + (560 - 280) / 2 = 240,
    // and both centres come out as (459, 379).
    EXPECT_EQ(sheet->geometry().center(), main.geometry().center());
    EXPECT_EQ(content->parentWidget(), sheet.data());
    // The content has no scope of its own and now lives in another window, so the lookup has to
    // lead on to the main window.
    EXPECT_EQ(LanguageScope::languageOf(content), VantroLanguage::english) << "the main window's language";

    // Escape and a close request ask the host; the sheet stays until the host dismisses it.
    QTest::keyClick(sheet.data(), Qt::Key_Escape);
    // False means the close event was refused. The request has still been passed on, which makes
    // two with the Escape before it.
    EXPECT_FALSE(sheet->close());
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(sheet->isVisible());
    sheet->dismiss();
    EXPECT_FALSE(sheet->isVisible());
    // A deferred deletion waits for the event loop, which the test does not enter here. Delivering
    // it by hand lets the next check see the sheet gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

TEST(SheetWindow, EscapeDismissesTheTopmostOfStackedSheets)
{
    QWidget main;
    main.resize(720, 560);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QStringList requests;
    auto* lower = new QWidget;
    lower->resize(480, 280);
    auto* upper = new QWidget;
    upper->resize(520, 387);
    auto* first = new SheetWindow(&main, lower, [&] { requests << QStringLiteral("lower"); });
    first->present();
    auto* second = new SheetWindow(&main, upper, [&] { requests << QStringLiteral("upper"); });
    second->present();
    // The key press goes to the active window, and activation arrives some time after present(),
    // so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == second; }));
    QWidget* active = QApplication::activeWindow();
    ASSERT_EQ(active, second);
    QTest::keyClick(active, Qt::Key_Escape);
    // The lower sheet must not be asked as well, or one Escape would take down both.
    EXPECT_EQ(requests, QStringList { QStringLiteral("upper") });
    first->dismiss();
    second->dismiss();
}

} // namespace
} // namespace vantro
