/*
 * Checks the text, buttons and flags that SoftwareUpdateViewContent::make derives from a phase, a
 * downloaded byte count and a language. Two helpers build a fixed item and wrap it in a phase;
 * table-driven tests then compare the resulting content with literal strings in Chinese and
 * English. Later tests narrow in on failure wording, required updates, number formatting, missing
 * data and the splitting of bilingual release notes.
 */
#include "Updates/SoftwareUpdateViewContent.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using Kind = SoftwareUpdatePhase::Kind;
constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;

SoftwareUpdateItem item(bool required, QStringList notes = {})
{
    SoftwareUpdateItem value;
    value.version = QStringLiteral("2.1");
    value.build = QStringLiteral("210");
    value.displaySize = QStringLiteral("15.7 MB");
    value.releaseNotes = std::move(notes);
    value.requirement
        = required ? SoftwareUpdateRequirement::required(210) : SoftwareUpdateRequirement::regular();
    return value;
}

// Gives each kind one representative phase. Only the available phase gets a release note, and it
// gets it for required items too, which lets a later test prove that required updates do not show
// it. Failures use the download reason here; the other reasons have their own test.
SoftwareUpdatePhase phase(Kind kind, bool required)
{
    switch (kind) {
    case Kind::available:
        return SoftwareUpdatePhase::available(
            item(required, { QStringLiteral("修复若干问题|Fixed several issues") }));
    case Kind::downloading:
        return SoftwareUpdatePhase::downloading(item(required), 0.5);
    case Kind::ready:
        return SoftwareUpdatePhase::ready(item(required));
    case Kind::failed:
        return SoftwareUpdatePhase::failed(item(required), SoftwareUpdateFailure::download);
    case Kind::installing:
        return SoftwareUpdatePhase::installing(item(required));
    case Kind::checking:
        return SoftwareUpdatePhase::checking(item(required));
    }
    // Reached only if the value matches none of the cases above; it keeps the function returning a
    // phase on every path.
    return SoftwareUpdatePhase::available(item(required));
}

TEST(SoftwareUpdateViewContentTest, EveryPhaseRequirementAndLanguage)
{
    struct Case {
        Kind kind;
        bool required;
        VantroLanguage language;
        const char* section;
        const char* firstLine;
        const char* caption; // nullptr: none
        const char* secondary; // nullptr: no secondary button
        const char* primary;
        bool enabled;
        bool danger;
    };
    // In these rows a required update offers quitting as its secondary action, while a regular one
    // offers skipping, cancelling, postponing or closing. Installing is the exception: it has no
    // secondary button either way. The primary button is disabled while downloading, installing or
    // checking.
    const Case cases[] = {
        { Kind::available, false, zh, "本次更新", "• 修复若干问题", nullptr, "跳过此版本", "立即更新", true,
            false },
        { Kind::available, false, en, "What's New", "• Fixed several issues", nullptr, "Skip This Version",
            "Update Now", true, false },
        { Kind::available, true, zh, "为什么需要更新", "• 此版本包含必要的兼容性与安全修复", nullptr,
            "退出 Vantro", "立即更新", true, false },
        { Kind::available, true, en, "Why This Update Is Required",
            "• Required compatibility and security fixes", nullptr, "Quit Vantro", "Update Now", true,
            false },
        { Kind::downloading, false, zh, "正在下载更新", "已下载 0.0 MB", nullptr, "取消下载", "正在下载…",
            false, false },
        { Kind::downloading, true, en, "Downloading Update", "0.0 MB downloaded", nullptr, "Quit Vantro",
            "Downloading…", false, false },
        { Kind::ready, false, zh, "更新已准备就绪", "Vantro 将退出并完成安装，随后自动重新启动。",
            "你也可以稍后安装，不影响当前继续使用。", "稍后安装", "安装并重新启动", true, false },
        { Kind::ready, true, en, "Update Ready",
            "Vantro will quit, install the update, and restart automatically.",
            "Active dictation will not be interrupted before installation.", "Quit Vantro",
            "Install and Restart", true, false },
        { Kind::failed, false, en, "Download Failed",
            "The update could not be downloaded. Check your connection and try again.",
            "Close this window to keep using the current version.", "Close", "Retry", true, true },
        { Kind::failed, true, zh, "更新下载失败", "未能完成更新下载，请检查网络连接后重试。",
            "重试成功前不能开始新的听写；已开始的任务不会被中断。", "退出 Vantro", "重试", true, true },
        { Kind::installing, true, zh, "正在安装更新", "Vantro 正在完成安装，随后将自动重新启动。",
            "安装期间请勿退出 Vantro。", nullptr, "正在安装…", false, false },
        { Kind::installing, false, en, "Installing Update",
            "Vantro is finishing the update and will restart automatically.",
            "Do not quit Vantro during installation.", nullptr, "Installing…", false, false },
        { Kind::checking, true, zh, "正在重新检查更新", "Vantro 正在重新获取更新，完成前不能开始新的听写。",
            "已开始的听写任务不会被中断。", "退出 Vantro", "正在检查…", false, false },
        { Kind::checking, true, en, "Checking for the Update Again",
            "Vantro is checking for the update again. New dictation waits until it finishes.",
            "Active dictation will not be interrupted.", "Quit Vantro", "Checking…", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + (c.required ? " required" : " regular"));
        // The byte count is 0, which is why the downloading rows expect 0.0 MB although their
        // progress is 0.5: the figure follows the bytes, not the fraction.
        const auto content = SoftwareUpdateViewContent::make(phase(c.kind, c.required), 0, c.language);
        EXPECT_EQ(content.heading,
            c.language == en ? QStringLiteral("A New Version of Vantro Is Available")
                             : QStringLiteral("Vantro 有新版本"));
        EXPECT_EQ(content.versionLine,
            c.language == en ? QStringLiteral("Version 2.1 · About 15.7 MB")
                             : QStringLiteral("版本 2.1 · 约 15.7 MB"));
        EXPECT_EQ(content.sectionTitle, QString::fromUtf8(c.section));
        // Guards the first() call below, which must not run on an empty list. A failed ASSERT
        // leaves the whole test, so the remaining rows are not tried.
        ASSERT_FALSE(content.lines.isEmpty());
        EXPECT_EQ(content.lines.first(), QString::fromUtf8(c.firstLine));
        // A null column expects an absent optional, which is not the same as an empty string.
        EXPECT_EQ(content.caption, c.caption ? std::optional(QString::fromUtf8(c.caption)) : std::nullopt);
        EXPECT_EQ(content.secondaryActionTitle,
            c.secondary ? std::optional(QString::fromUtf8(c.secondary)) : std::nullopt);
        EXPECT_EQ(content.primaryActionTitle, QString::fromUtf8(c.primary));
        EXPECT_EQ(content.primaryActionEnabled, c.enabled);
        EXPECT_EQ(content.isDanger, c.danger);
        // This and the next check need no table column, since they depend on the kind alone:
        // progress exists just while downloading, and the wide button belongs to the ready phase.
        EXPECT_EQ(content.progress.has_value(), c.kind == Kind::downloading);
        EXPECT_EQ(content.primaryActionIsWide, c.kind == Kind::ready);
    }
}

TEST(SoftwareUpdateViewContentTest, ARefusedReleaseSaysItCouldNotBeVerifiedNotThatTheNetworkFailed)
{
    struct Case {
        SoftwareUpdateFailure failure;
        VantroLanguage language;
        const char* section;
        const char* firstLine;
    };
    // Signature failure has wording of its own; metadata and installation failures share the
    // download text.
    const Case cases[] = {
        { SoftwareUpdateFailure::signatureVerification, en, "Update Not Verified",
            "The update could not be verified, so it was not installed." },
        { SoftwareUpdateFailure::signatureVerification, zh, "无法验证更新",
            "未能验证此更新，因此没有安装。" },
        { SoftwareUpdateFailure::download, en, "Download Failed",
            "The update could not be downloaded. Check your connection and try again." },
        { SoftwareUpdateFailure::metadata, zh, "更新下载失败", "未能完成更新下载，请检查网络连接后重试。" },
        { SoftwareUpdateFailure::installation, en, "Download Failed",
            "The update could not be downloaded. Check your connection and try again." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // Section, line and retry button must come out the same whether or not the update is
        // required.
        for (const bool required : { false, true }) {
            const auto content = SoftwareUpdateViewContent::make(
                SoftwareUpdatePhase::failed(item(required), c.failure), 0, c.language);
            EXPECT_EQ(content.sectionTitle, QString::fromUtf8(c.section));
            ASSERT_EQ(content.lines.size(), 1);
            EXPECT_EQ(content.lines.first(), QString::fromUtf8(c.firstLine));
            EXPECT_TRUE(content.isDanger);
            EXPECT_EQ(content.primaryActionTitle,
                c.language == en ? QStringLiteral("Retry") : QStringLiteral("重试"));
        }
    }
}

TEST(SoftwareUpdateViewContentTest, RequiredLinesClaimOnlyTheReleaseSignatureCheck)
{
    for (VantroLanguage language : { zh, en }) {
        const auto content = SoftwareUpdateViewContent::make(phase(Kind::available, true), 0, language);
        // Exactly three lines, although the phase carries one release note: fixed text replaces
        // the notes of a required update.
        ASSERT_EQ(content.lines.size(), 3);
        EXPECT_EQ(content.lines[1],
            vantroText(language, QStringLiteral("• 更新包会在安装前校验发布签名"),
                QStringLiteral("• Verifies the release signature before installing")));
        // Looks for both halves of the note in both languages, so a note in the wrong language is
        // caught as well.
        for (const QString& line : content.lines)
            EXPECT_FALSE(line.contains(u"修复若干问题") || line.contains(u"Fixed several"));
    }
}

TEST(SoftwareUpdateViewContentTest, DownloadFiguresAndPercentages)
{
    struct Case {
        std::uint64_t bytes;
        double progress;
        const char* english;
        const char* percent;
    };
    // A megabyte is 1,000,000 bytes here: 15,700,000 gives 15.7, where dividing by 1,048,576 would
    // give 15.0. Rounding can reach 1000.0 without a change of unit. The percentage rounds halves
    // up: 0.425 becomes 42.5 and shows 43%, where rounding half to even would show 42%.
    const Case cases[] = {
        { 0, 0.0, "0.0 MB downloaded", "0%" },
        { 15'700'000, 0.5, "15.7 MB downloaded", "50%" },
        { 1'049, 0.425, "0.0 MB downloaded", "43%" },
        { 999'999'999, 1.0, "1000.0 MB downloaded", "100%" },
    };
    for (const Case& c : cases) {
        const auto content = SoftwareUpdateViewContent::make(
            SoftwareUpdatePhase::downloading(item(false), c.progress), c.bytes, en);
        EXPECT_EQ(content.lines, QStringList { QString::fromUtf8(c.english) });
        EXPECT_EQ(content.progressPercent, QString::fromUtf8(c.percent));
        // Exact comparison is intended, because the fraction is passed through unrounded; only its
        // text is rounded.
        EXPECT_EQ(content.progress, c.progress);
    }
    // Same bytes as the second row above but a different fraction, and the figure is still 15.7
    // MB.
    const auto chinese
        = SoftwareUpdateViewContent::make(SoftwareUpdatePhase::downloading(item(false), 0.1), 15'700'000, zh);
    EXPECT_EQ(chinese.lines, QStringList { QStringLiteral("已下载 15.7 MB") });
}

TEST(SoftwareUpdateViewContentTest, UnknownSizeAndEmptyNotes)
{
    SoftwareUpdateItem unsized = item(false);
    // Without a size, a placeholder takes its place after the unchanged "About" prefix. Empty
    // notes on a regular update give no lines at all, not a filler line.
    unsized.displaySize.reset();
    const auto content = SoftwareUpdateViewContent::make(SoftwareUpdatePhase::available(unsized), 0, zh);
    EXPECT_EQ(content.versionLine, QStringLiteral("版本 2.1 · 约 大小未知"));
    EXPECT_TRUE(content.lines.isEmpty());
    EXPECT_EQ(SoftwareUpdateViewContent::make(SoftwareUpdatePhase::available(unsized), 0, en).versionLine,
        QStringLiteral("Version 2.1 · About Size unknown"));
}

TEST(SoftwareUpdateViewContentTest, ReleaseNoteHalvesByLanguage)
{
    struct Case {
        const char* line;
        const char* chinese;
        const char* english;
    };
    // The split is at the first bar, so "a|b|c" yields "a" for Chinese and "b|c" for English. If
    // either half would be empty, or there is no bar, both languages get the whole line, bar
    // included. Spaces around the bar are kept, not trimmed.
    const Case cases[] = {
        { "修复若干问题|Fixed several issues", "修复若干问题", "Fixed several issues" },
        { "a|b|c", "a", "b|c" },
        { "|notes", "|notes", "|notes" },
        { "notes|", "notes|", "notes|" },
        { "no bar", "no bar", "no bar" },
        { " a | b ", " a ", " b " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(SoftwareUpdateViewContent::localizedReleaseNote(line, zh), QString::fromUtf8(c.chinese));
        EXPECT_EQ(SoftwareUpdateViewContent::localizedReleaseNote(line, en), QString::fromUtf8(c.english));
    }
}

} // namespace
} // namespace vantro
