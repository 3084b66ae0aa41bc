/*
 * Turns validation errors and notices into text for the language held in the struct. Each case
 * hands both wordings to vantroText(), which picks one; nothing is stored, so a caller asks again
 * after a language change.
 */
#include "UI/Dictionary/DictionarySettingsCopy.h"

namespace vantro {

QString DictionarySettingsCopy::validation(DictionaryEditorValidationError error) const
{
    // The switch has no default, so a compiler can warn about an enumerator left without a text. A
    // value outside the enumeration falls through to the empty string at the end.
    switch (error) {
    case DictionaryEditorValidationError::wrongEmpty:
        return vantroText(language, QStringLiteral("请输入错误词"), QStringLiteral("Enter the wrong term"));
    case DictionaryEditorValidationError::correctEmpty:
        return vantroText(language, QStringLiteral("请输入正确词"), QStringLiteral("Enter the correct term"));
    case DictionaryEditorValidationError::valuesEqual:
        return vantroText(
            language, QStringLiteral("错误词和正确词不能相同"), QStringLiteral("The two terms must differ"));
    case DictionaryEditorValidationError::fieldTooLong:
        // The 100 is written into both wordings rather than taken from a constant, so a changed
        // limit has to be edited here as well.
        return vantroText(language, QStringLiteral("每个词最多 100 个字符"),
            QStringLiteral("Each term can contain up to 100 characters"));
    case DictionaryEditorValidationError::duplicateWrong:
        return vantroText(language, QStringLiteral("该错误词已存在，请编辑原词条"),
            QStringLiteral("Already exists. Edit the existing entry."));
    case DictionaryEditorValidationError::invalidLineBreak:
        return vantroText(language, QStringLiteral("词条不能包含换行"),
            QStringLiteral("Entries cannot contain line breaks"));
    }
    return {};
}

QString DictionarySettingsCopy::notice(
    const DictionarySettingsNotice& notice, qsizetype loadedEntryCount) const
{
    switch (notice.kind()) {
    // The one kind that uses the counts: 12 entries shown and 3 lines skipped give "Loaded 12
    // entries; skipped 3 invalid rows". The loaded count comes from the caller and the skipped
    // count from the notice.
    case DictionarySettingsNotice::Kind::partialReload: {
        const QString loaded = QString::number(loadedEntryCount);
        const QString skipped = QString::number(notice.skippedLineCount());
        return vantroText(language,
            QStringLiteral("已加载 ") + loaded + QStringLiteral(" 条，另有 ") + skipped
                + QStringLiteral(" 行格式不正确，已跳过"),
            QStringLiteral("Loaded ") + loaded + QStringLiteral(" entries; skipped ") + skipped
                + QStringLiteral(" invalid rows"));
    }
    case DictionarySettingsNotice::Kind::loadFailed:
        // The failure texts ignore loadedEntryCount, so they stay the same however many entries
        // are shown.
        return vantroText(language, QStringLiteral("无法读取词典，当前内容未更改"),
            QStringLiteral("Couldn\u2019t read the dictionary; current content is unchanged"));
    case DictionarySettingsNotice::Kind::reloadFailed:
        return vantroText(language, QStringLiteral("重新加载失败，继续使用上次有效内容"),
            QStringLiteral("Reload failed; the last valid content is still active"));
    case DictionarySettingsNotice::Kind::saveFailed:
        return vantroText(language, QStringLiteral("保存失败，原文件保持不变"),
            QStringLiteral("Save failed; the original file is unchanged"));
    case DictionarySettingsNotice::Kind::openFileFailed:
        return vantroText(language, QStringLiteral("无法创建或打开词典文件"),
            QStringLiteral("Couldn\u2019t create or open the dictionary file"));
    }
    return {};
}

} // namespace vantro
