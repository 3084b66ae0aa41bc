/*
 * Takes one picture of the dictionary surface in each of its main states, for both languages in
 * both colour schemes. A single test walks through the states in order on one view, so each step
 * first closes what the step before left open. capture() shows the window, builds the file name
 * from the state and the test parameters, and fails when no picture is saved.
 */
#include "DictionarySurfaceFixture.h"

#include <stdexcept>

namespace vantro {
namespace {

using test::dictionaryEntry;

// The test picks entries by position, so both lists keep the same order of roles: index 1 serves
// as the duplicate, index 3 is disabled and index 4 is the long one. Each list has 14 entries,
// enough for a fifth row of three cards.
QList<VantroDictionaryEntry> sampleEntries(VantroLanguage language)
{
    if (language == VantroLanguage::english) {
        return { dictionaryEntry("teh", "the"), dictionaryEntry("open ai", "OpenAI"),
            dictionaryEntry("kubernetis", "Kubernetes"), dictionaryEntry("post gres", "Postgres", false),
            dictionaryEntry("an extraordinarily long phrase", "its equally long correction"),
            dictionaryEntry("recieve", "receive"), dictionaryEntry("seperate", "separate"),
            dictionaryEntry("definately", "definitely"), dictionaryEntry("vantro", "Vantro"),
            dictionaryEntry("git hub", "GitHub"), dictionaryEntry("java script", "JavaScript"),
            dictionaryEntry("wifi", "Wi-Fi"), dictionaryEntry("i phone", "iPhone"),
            dictionaryEntry("mac book", "MacBook") };
    }
    return { dictionaryEntry("微心", "微信"), dictionaryEntry("支付保", "支付宝"),
        dictionaryEntry("钉丁", "钉钉"), dictionaryEntry("飞输", "飞书", false),
        dictionaryEntry("一个特别特别长的识别错误短语", "对应的同样很长的正确写法"),
        dictionaryEntry("人工只能", "人工智能"), dictionaryEntry("深度学系", "深度学习"),
        dictionaryEntry("机器学系", "机器学习"), dictionaryEntry("云服物", "云服务"),
        dictionaryEntry("数据酷", "数据库"), dictionaryEntry("前段", "前端"), dictionaryEntry("后段", "后端"),
        dictionaryEntry("接口文挡", "接口文档"), dictionaryEntry("代码仓酷", "代码仓库") };
}

class DictionarySettingsScreenshotTest
    : public test::DictionarySurfaceFixture,
      public ::testing::WithParamInterface<std::tuple<VantroLanguage, ColorScheme>> {
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can be used
    // here. The language goes to the base class and the scheme is forced on the root widget.
    DictionarySettingsScreenshotTest()
        : DictionarySurfaceFixture(std::get<0>(GetParam()))
    {
        Appearance::force(&root, std::get<1>(GetParam()));
    }

    void capture(const QString& state)
    {
        root.show();
        // A failed ASSERT leaves only this function; the test goes on to the next state.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        const QString name = QStringLiteral("dictionary-%1-%2-%3")
                                 .arg(state, rawValue(std::get<0>(GetParam())),
                                     std::get<1>(GetParam()) == ColorScheme::dark ? QStringLiteral("dark")
                                                                                  : QStringLiteral("light"));
        // The entries are the user's own words: a card may shorten a long one.
        QStringList entries;
        // Lists each term alone and also joined by the arrow, the form the delete confirmation
        // shows.
        for (const VantroDictionaryEntry& entry : sampleEntries(language()))
            entries << entry.wrong << entry.correct
                    << entry.wrong + QStringLiteral("  \u2192  ") + entry.correct;
        EXPECT_FALSE(test::saveWidgetScreenshot(&root, name, entries).isEmpty()) << name.toStdString();
    }

    VantroLanguage language() const { return std::get<0>(GetParam()); }
};

TEST_P(DictionarySettingsScreenshotTest, EachState)
{
    load({});
    capture(QStringLiteral("empty"));

    load(sampleEntries(language()));
    capture(QStringLiteral("full"));

    // Eight entries loaded and 3 rows skipped, which brings up the partial load notice.
    load(sampleEntries(language()).mid(0, 8), 3);
    capture(QStringLiteral("partial"));

    // Must be set before save() runs; the failed save is what puts the error notice on the
    // surface.
    service->saveError = std::make_exception_ptr(std::runtime_error("unwritable"));
    load(sampleEntries(language()).mid(0, 8));
    test::runUntilFinished(coordinator.save());
    capture(QStringLiteral("error"));

    coordinator.presentAddEditor();
    // Repeats the wrong term of a loaded entry, so the confirmation is refused and the editor
    // stays open with its message.
    coordinator.updateEditorWrong(sampleEntries(language()).at(1).wrong);
    coordinator.updateEditorCorrect(QStringLiteral("x"));
    coordinator.confirmEditor();
    capture(QStringLiteral("editor-error"));

    coordinator.setEditor(std::nullopt);
    // Entry 3 is the disabled one, so the switch is pictured off, together with the armed delete
    // button.
    coordinator.presentEditEditor(3);
    coordinator.requestEditorDeletion();
    capture(QStringLiteral("editor-edit"));

    coordinator.setEditor(std::nullopt);
    coordinator.requestCardDeletion(4);
    capture(QStringLiteral("delete-confirmation"));

    coordinator.setPendingCardDeletionIndex(std::nullopt);
    test::Gate gate;
    holdOperations(gate);
    QCoro::Task<> reloading = coordinator.reload();
    ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));
    capture(QStringLiteral("busy"));
    // The picture is taken while the reload is held. The gate is local, so the reload must end
    // before the test does.
    gate.open();
    test::runUntilFinished(std::move(reloading));
}

// Two languages times two schemes give 4 runs of 8 pictures, 32 in all.
INSTANTIATE_TEST_SUITE_P(LanguagesAndAppearances, DictionarySettingsScreenshotTest,
    ::testing::Combine(::testing::Values(VantroLanguage::simplifiedChinese, VantroLanguage::english),
        ::testing::Values(ColorScheme::light, ColorScheme::dark)));

} // namespace
} // namespace vantro
