/*
 * Puts a dictionary settings view in a window of its own, over fakes for the settings service and
 * the file revealer. load() first writes the service's answer and then runs the coordinator's
 * load, so a test scripts the data before the view's coordinator asks for it. The language sits on
 * the root window, where a test can change it after the view is built.
 */
#pragma once

#include "Dictionary/DictionarySettingsCoordinator.h"
#include "Platform/FileManager/FakeDictionaryFileRevealer.h"
#include "UI/Appearance.h"
#include "UI/Dictionary/DictionarySettingsView.h"
#include "UI/LanguageScope.h"
#include "support/EventLoop.h"
#include "Dictionary/FakeDictionarySettingsService.h"
#include "support/Gate.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace vantro::test {

inline VantroDictionaryEntry dictionaryEntry(
    const QString& wrong, const QString& correct, bool enabled = true)
{
    return { wrong, correct, enabled };
}

inline QList<VantroDictionaryEntry> numberedDictionaryEntries(qsizetype count)
{
    // A count of 2 gives w0 to c0 and w1 to c1; zero or a negative count gives an empty list.
    QList<VantroDictionaryEntry> entries;
    for (qsizetype index = 0; index < count; ++index)
        entries << dictionaryEntry(QStringLiteral("w%1").arg(index), QStringLiteral("c%1").arg(index));
    return entries;
}

// A dictionary surface in a window of its own language, over a scripted runtime.
class DictionarySurfaceFixture : public ::testing::Test {
protected:
    explicit DictionarySurfaceFixture(VantroLanguage language = VantroLanguage::simplifiedChinese)
    {
        coordinator.setCloseHandler([this] { ++closeCount; });
        root.setAttribute(Qt::WA_TranslucentBackground);
        LanguageScope::apply(&root, language);
        view = new DictionarySettingsView(coordinator, {}, &root);
        root.resize(DictionarySettingsView::designSize);
    }

    void load(QList<VantroDictionaryEntry> entries, qsizetype skipped = 0)
    {
        service->loaded = { 1, std::move(entries), skipped };
        runUntilFinished(coordinator.load());
    }

    // Shows the window and makes it the active one, so focus and keys behave as on a desktop.
    void showActive()
    {
        root.show();
        root.activateWindow();
        // A failed ASSERT returns only from this helper, so the calling test still goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    }

    // Holds every operation of the runtime until the returned gate opens.
    void holdOperations(Gate& gate) { service->gate = &gate; }

    void setLanguage(VantroLanguage language) { LanguageScope::apply(&root, language); }

    std::shared_ptr<FakeDictionarySettingsService> service
        = std::make_shared<FakeDictionarySettingsService>();
    std::shared_ptr<FakeDictionaryFileRevealer> revealer = std::make_shared<FakeDictionaryFileRevealer>();
    // Members are initialised in declaration order, so both fakes must stay above the coordinator.
    // Destruction runs backwards: root deletes its child view while the coordinator it was given
    // still exists.
    DictionarySettingsCoordinator coordinator { service, revealer };
    int closeCount = 0;
    QWidget root;
    DictionarySettingsView* view = nullptr;
};

} // namespace vantro::test
