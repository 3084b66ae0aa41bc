/*
 * Checks the texts of the dictionary settings in Chinese and English: validation messages, notices
 * and fixed labels. Each lookup builds a DictionarySettingsCopy for a language and asks it for a
 * text, which is compared with a string written out in the test. The fixed labels are instead
 * flattened into one list per language, so that both can be walked position by position.
 */
#include "Dictionary/DictionarySettingsCopy.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(DictionarySettingsCopy, ValidationMessagesInBothLanguages)
{
    // The expected texts are kept as UTF-8 bytes and decoded with fromUtf8 before they are
    // compared.
    struct Case {
        DictionaryEditorValidationError error;
        const char* chinese;
        const char* english;
    };
    // The loop checks the errors listed here and no others, so a new validation error needs its
    // own row.
    const Case cases[] = {
        { DictionaryEditorValidationError::wrongEmpty, "请输入错误词", "Enter the wrong term" },
        { DictionaryEditorValidationError::correctEmpty, "请输入正确词", "Enter the correct term" },
        { DictionaryEditorValidationError::valuesEqual, "错误词和正确词不能相同",
            "The two terms must differ" },
        { DictionaryEditorValidationError::fieldTooLong, "每个词最多 100 个字符",
            "Each term can contain up to 100 characters" },
        { DictionaryEditorValidationError::duplicateWrong, "该错误词已存在，请编辑原词条",
            "Already exists. Edit the existing entry." },
        { DictionaryEditorValidationError::invalidLineBreak, "词条不能包含换行",
            "Entries cannot contain line breaks" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DictionarySettingsCopy { VantroLanguage::simplifiedChinese }.validation(c.error),
            QString::fromUtf8(c.chinese));
        EXPECT_EQ(DictionarySettingsCopy { VantroLanguage::english }.validation(c.error),
            QString::fromUtf8(c.english));
    }
}

TEST(DictionarySettingsCopy, NoticesInBothLanguagesWithTheirNumbersAndTypographicApostrophes)
{
    struct Case {
        DictionarySettingsNotice notice;
        // The number of loaded entries, passed in beside the notice. The number of skipped rows
        // travels inside the notice itself.
        qsizetype count;
        const char* chinese;
        const char* english;
    };
    // The first row tells the two numbers apart: a count of 12 with partialReload(3) gives "Loaded
    // 12 entries; skipped 3 invalid rows". The row with 1000 shows that large numbers get no
    // grouping separator. The failure notices are given a count of 5, and it must not appear in
    // their text.
    const Case cases[] = {
        { DictionarySettingsNotice::partialReload(3), 12, "已加载 12 条，另有 3 行格式不正确，已跳过",
            "Loaded 12 entries; skipped 3 invalid rows" },
        { DictionarySettingsNotice::partialReload(1000), 0, "已加载 0 条，另有 1000 行格式不正确，已跳过",
            "Loaded 0 entries; skipped 1000 invalid rows" },
        { DictionarySettingsNotice::loadFailed(), 5, "无法读取词典，当前内容未更改",
            "Couldn\u2019t read the dictionary; current content is unchanged" },
        { DictionarySettingsNotice::reloadFailed(), 5, "重新加载失败，继续使用上次有效内容",
            "Reload failed; the last valid content is still active" },
        { DictionarySettingsNotice::saveFailed(), 5, "保存失败，原文件保持不变",
            "Save failed; the original file is unchanged" },
        { DictionarySettingsNotice::openFileFailed(), 5, "无法创建或打开词典文件",
            "Couldn\u2019t create or open the dictionary file" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DictionarySettingsCopy { VantroLanguage::simplifiedChinese }.notice(c.notice, c.count),
            QString::fromUtf8(c.chinese));
        EXPECT_EQ(DictionarySettingsCopy { VantroLanguage::english }.notice(c.notice, c.count),
            QString::fromUtf8(c.english));
    }
    // The typographic apostrophe U+2019 stands in "Couldn’t", so the plain ASCII one must not
    // occur.
    EXPECT_FALSE(DictionarySettingsCopy { VantroLanguage::english }
                     .notice(DictionarySettingsNotice::loadFailed(), 0)
                     .contains(QLatin1Char('\'')));
}

// Every fixed text of the surface, its editor, its deletion question and its entries.
QStringList fixedTexts(const DictionarySettingsCopy& copy)
{
    const auto surface = copy.surface();
    const auto editor = copy.editor();
    const auto deletion = copy.deletion();
    const auto entries = copy.entries();
    // The order is the same for both languages, so one index means the same label in both lists. A
    // label added to the copy is checked only once it is listed here as well.
    return { surface.title, surface.subtitle, surface.reload, surface.openFile, surface.add, surface.cancel,
        surface.save, surface.working, editor.addTitle, editor.editTitle, editor.enable, editor.wrongLabel,
        editor.correctLabel, editor.wrongPrompt, editor.correctPrompt, editor.remove, editor.confirmRemove,
        editor.cancel, editor.save, deletion.title, deletion.explanation, deletion.cancel, deletion.remove,
        entries.edit, entries.remove, entries.emptyTitle, entries.emptyHint };
}

TEST(DictionarySettingsCopy, FixedTextsInBothLanguagesWithoutChineseOnTheEnglishSurface)
{
    const QStringList chinese = fixedTexts({ VantroLanguage::simplifiedChinese });
    const QStringList english = fixedTexts({ VantroLanguage::english });
    // The loop uses one index for both lists, so the test stops here if their sizes differ.
    ASSERT_EQ(chinese.size(), english.size());
    for (qsizetype index = 0; index < chinese.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(chinese[index].isEmpty());
        EXPECT_FALSE(english[index].isEmpty());
        // Equal texts would mean that a label was left untranslated in one of the languages.
        EXPECT_NE(chinese[index], english[index]);
        // Goes through the UTF-16 units and asks each for its script. A Han character means that
        // Chinese text ended up on the English surface.
        for (const QChar character : english[index])
            EXPECT_NE(character.script(), QChar::Script_Han) << english[index].toStdString();
    }
    // The loop above only shows that the labels are filled in and differ. These samples also pin
    // the exact wording, including the curly quotes and the arrow in the hint.
    const DictionarySettingsCopy zh { VantroLanguage::simplifiedChinese };
    EXPECT_EQ(zh.surface().title, u"词典");
    EXPECT_EQ(zh.editor().confirmRemove, u"确认删除");
    EXPECT_EQ(DictionarySettingsCopy { VantroLanguage::english }.entries().emptyHint,
        u"Click \u201cAdd\u201d in the bottom-right to create your first \u201cincorrect \u2192 "
        u"correct\u201d rule.");
}

} // namespace
} // namespace vantro
