/*
 * Builds the dictionary settings texts in Chinese or English, as the struct's language field
 * selects. Fixed texts come back as whole groups, one for each part of the surface, while
 * validation errors and notices are turned into a single message by a switch. Nothing is cached: a
 * call reads the language anew, so after a language change the texts have to be asked for again.
 */
#include "Dictionary/DictionarySettingsCopy.h"

namespace vantro {

namespace {

// Both strings are converted before vantroText picks one. fromUtf16 gets no length here, so it
// reads up to the terminating zero; pass only terminated text such as u"" literals.
QString text(VantroLanguage language, const char16_t* chinese, const char16_t* english)
{
    return vantroText(language, QString::fromUtf16(chinese), QString::fromUtf16(english));
}

} // namespace

DictionarySettingsCopy::Surface DictionarySettingsCopy::surface() const
{
    // Designated initializers must follow the order in which the struct declares its fields. A
    // field left out here still compiles and gives an empty text.
    return {
        .title = text(language, u"词典", u"Dictionary"),
        .subtitle = text(language, u"将识别结果中的错误词固定替换为正确词",
            u"Replace incorrectly recognized words with fixed corrections"),
        .reload = text(language, u"重新加载", u"Reload"),
        .openFile = text(language, u"打开词典文件", u"Open Dictionary File"),
        .add = text(language, u"添加", u"Add"),
        .cancel = text(language, u"取消", u"Cancel"),
        .save = text(language, u"保存", u"Save"),
        .working = text(language, u"处理中", u"Working"),
    };
}

DictionarySettingsCopy::Editor DictionarySettingsCopy::editor() const
{
    // The remove and confirmRemove texts belong to one button before and after its first press, so
    // they should stay distinct in both languages.
    return {
        .addTitle = text(language, u"添加词条", u"Add Entry"),
        .editTitle = text(language, u"编辑词条", u"Edit Entry"),
        .enable = text(language, u"启用此词条", u"Enable this entry"),
        .wrongLabel = text(language, u"识别结果中的错误词", u"Incorrect recognized word"),
        .correctLabel = text(language, u"固定替换为正确词", u"Replace with correct word"),
        .wrongPrompt = text(language, u"请输入错误词", u"Enter incorrect word"),
        .correctPrompt = text(language, u"请输入正确词", u"Enter correct word"),
        .remove = text(language, u"删除", u"Delete"),
        .confirmRemove = text(language, u"确认删除", u"Confirm"),
        .cancel = text(language, u"取消", u"Cancel"),
        .save = text(language, u"保存", u"Save"),
    };
}

DictionarySettingsCopy::Deletion DictionarySettingsCopy::deletion() const
{
    // The explanation speaks of the correction rule no longer applying, which becomes true only
    // once the shortened list has been saved and installed by the runtime.
    return {
        .title = text(language, u"删除这个词条？", u"Delete this entry?"),
        .explanation = text(language, u"删除后，这条固定纠正规则将不再生效。",
            u"After deletion, this fixed correction will no longer apply."),
        .cancel = text(language, u"取消", u"Cancel"),
        .remove = text(language, u"删除", u"Delete"),
    };
}

DictionarySettingsCopy::Entries DictionarySettingsCopy::entries() const
{
    // The empty hint quotes the add button's label, so it must change together with the add text
    // in surface().
    return {
        .edit = text(language, u"编辑词条", u"Edit entry"),
        .remove = text(language, u"删除词条", u"Delete entry"),
        .emptyTitle = text(language, u"还没有词条", u"No entries yet"),
        .emptyHint = text(language, u"点击右下角“添加”，创建第一条“错误词 → 正确词”固定纠正规则。",
            u"Click “Add” in the bottom-right to create your first “incorrect → correct” rule."),
    };
}

QString DictionarySettingsCopy::validation(DictionaryEditorValidationError error) const
{
    // There is no default case, so a compiler that checks enum switches can point out a new error
    // without a text. A value outside the enumeration falls through to the empty string.
    switch (error) {
    case DictionaryEditorValidationError::wrongEmpty:
        return vantroText(language, QStringLiteral("请输入错误词"), QStringLiteral("Enter the wrong term"));
    case DictionaryEditorValidationError::correctEmpty:
        return vantroText(language, QStringLiteral("请输入正确词"), QStringLiteral("Enter the correct term"));
    case DictionaryEditorValidationError::valuesEqual:
        return vantroText(
            language, QStringLiteral("错误词和正确词不能相同"), QStringLiteral("The two terms must differ"));
    case DictionaryEditorValidationError::fieldTooLong:
        // The limit is spelled out in both texts and does not follow a constant; changing the
        // permitted length means editing them too.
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
    case DictionarySettingsNotice::Kind::partialReload: {
        // The notice carries only the skipped count, so the caller supplies the loaded one. With
        // 12 entries and 3 skipped rows the English text reads "Loaded 12 entries; skipped 3
        // invalid rows".
        const QString loaded = QString::number(loadedEntryCount);
        const QString skipped = QString::number(notice.skippedLineCount());
        return vantroText(language,
            QStringLiteral("已加载 ") + loaded + QStringLiteral(" 条，另有 ") + skipped
                + QStringLiteral(" 行格式不正确，已跳过"),
            QStringLiteral("Loaded ") + loaded + QStringLiteral(" entries; skipped ") + skipped
                + QStringLiteral(" invalid rows"));
    }
    case DictionarySettingsNotice::Kind::loadFailed:
        return vantroText(language, QStringLiteral("无法读取词典，当前内容未更改"),
            QStringLiteral("Couldn\u2019t read the dictionary; current content is unchanged"));
    case DictionarySettingsNotice::Kind::reloadFailed:
        // This holds because the runtime installs entries only after a load has succeeded, so a
        // failed reload leaves the earlier ones active.
        return vantroText(language, QStringLiteral("重新加载失败，继续使用上次有效内容"),
            QStringLiteral("Reload failed; the last valid content is still active"));
    case DictionarySettingsNotice::Kind::saveFailed:
        // The promise about the file rests on the store replacing it atomically.
        return vantroText(language, QStringLiteral("保存失败，原文件保持不变"),
            QStringLiteral("Save failed; the original file is unchanged"));
    case DictionarySettingsNotice::Kind::openFileFailed:
        return vantroText(language, QStringLiteral("无法创建或打开词典文件"),
            QStringLiteral("Couldn\u2019t create or open the dictionary file"));
    }
    return {};
}

} // namespace vantro
