/*
 * Works out what the update window says from a phase, a byte count and a language. make() sets the
 * heading and version line shared by the phases, then picks one describe function by the phase's
 * kind to write the rest into the same content. A field that function leaves alone keeps its
 * default, which is how a phase comes to have no caption, progress or secondary button. Nothing is
 * kept between calls, so the content is built anew each time.
 */
#include "Updates/SoftwareUpdateViewContent.h"

#include <cmath>

namespace vantro {

QString SoftwareUpdateViewContent::localizedReleaseNote(const QString& line, VantroLanguage language)
{
    // Only the first bar splits the line: "甲|A|B" gives "甲" and "A|B".
    const qsizetype bar = line.indexOf(u'|');
    if (bar < 0)
        return line;
    const QString first = line.left(bar);
    const QString second = line.mid(bar + 1);
    // With one half empty, as in "|Fixes" or "Fixes|", the line is no pair and shows whole, bar
    // included, instead of blank in one language.
    if (first.isEmpty() || second.isEmpty())
        return line;
    return vantroText(language, first, second);
}

namespace {

// A text in the window's language, from its two spellings.
struct Words {
    VantroLanguage language;
    QString operator()(const char* chinese, const char* english) const
    {
        // The literals hold Chinese text and punctuation beyond ASCII, so they are decoded as
        // UTF-8.
        return vantroText(language, QString::fromUtf8(chinese), QString::fromUtf8(english));
    }
    // Kept in one place so the phases that offer to quit use the same words.
    QString quit() const { return (*this)("退出 Vantro", "Quit Vantro"); }
};

void describeAvailable(SoftwareUpdateViewContent& content, const SoftwareUpdateItem& item, const Words& t)
{
    content.primaryActionTitle = t("立即更新", "Update Now");
    // A required update shows fixed reasons instead of its release notes, and offers quitting
    // where an optional one offers skipping.
    if (item.requirement.isRequired()) {
        content.sectionTitle = t("为什么需要更新", "Why This Update Is Required");
        // Claims only what this updater itself checks before installing.
        content.lines = {
            t("• 此版本包含必要的兼容性与安全修复", "• Required compatibility and security fixes"),
            t("• 更新包会在安装前校验发布签名", "• Verifies the release signature before installing"),
            t("• 当前任务结束后才会阻止开始新的听写",
                "• Blocks new dictation only after the current task ends"),
        };
        content.secondaryActionTitle = t.quit();
    } else {
        content.sectionTitle = t("本次更新", "What's New");
        // The language is picked before the bullet goes on. Put on first, it would belong to the
        // Chinese half, and "• 甲|A" would show as a bare "A" in English. With no notes the section
        // has a title and no lines.
        for (const QString& note : item.releaseNotes)
            content.lines.append(
                QStringLiteral("• ") + SoftwareUpdateViewContent::localizedReleaseNote(note, t.language));
        content.secondaryActionTitle = t("跳过此版本", "Skip This Version");
    }
}

void describeDownloading(SoftwareUpdateViewContent& content, const SoftwareUpdatePhase& phase,
    std::uint64_t downloadedBytes, const Words& t)
{
    content.sectionTitle = t("正在下载更新", "Downloading Update");
    // Decimal megabytes with one digit after the point: 12'345'678 bytes show as "12.3 MB". The
    // cast comes before the division to keep the fraction.
    const QString megabytes
        = QString::asprintf("%.1f MB", static_cast<double>(downloadedBytes) / 1'000'000.0);
    // The amount follows the Chinese words but comes before the English one, so each sentence is
    // put together on its own.
    content.lines = { vantroText(
        t.language, QStringLiteral("已下载 ") + megabytes, megabytes + QStringLiteral(" downloaded")) };
    content.progress = phase.progress;
    // The progress is a fraction, rounded to the nearest whole percent: 0.426 gives "43%". From
    // 0.995 up it reads "100%", which can be before the last bytes arrive.
    content.progressPercent
        = QString::number(static_cast<long long>(std::round(phase.progress * 100.0))) + u'%';
    // Cancelling is offered only for an optional update; a required one offers quitting instead.
    content.secondaryActionTitle
        = phase.item.requirement.isRequired() ? t.quit() : t("取消下载", "Cancel Download");
    content.primaryActionTitle = t("正在下载…", "Downloading…");
    // The primary button only tells the state here and cannot be pressed.
    content.primaryActionEnabled = false;
}

void describeReady(SoftwareUpdateViewContent& content, bool required, const Words& t)
{
    content.sectionTitle = t("更新已准备就绪", "Update Ready");
    content.lines = { t("Vantro 将退出并完成安装，随后自动重新启动。",
        "Vantro will quit, install the update, and restart automatically.") };
    // Only the caption and the secondary button depend on whether the update is required; the
    // installation described above is the same for both.
    content.caption = required
        ? t("安装前仍不会中断已经开始的听写任务。",
            "Active dictation will not be interrupted before installation.")
        : t("你也可以稍后安装，不影响当前继续使用。", "You can install later and keep using this version.");
    content.secondaryActionTitle = required ? t.quit() : t("稍后安装", "Install Later");
    content.primaryActionTitle = t("安装并重新启动", "Install and Restart");
    content.primaryActionIsWide = true;
}

void describeFailure(SoftwareUpdateViewContent& content, const SoftwareUpdatePhase& phase, const Words& t)
{
    // A release that arrived but was refused is no network problem: saying so would send
    // the user to check a connection that works.
    if (phase.failure == SoftwareUpdateFailure::signatureVerification) {
        content.sectionTitle = t("无法验证更新", "Update Not Verified");
        content.lines = { t(
            "未能验证此更新，因此没有安装。", "The update could not be verified, so it was not installed.") };
    } else {
        // Every failure other than a refused signature lands here, so a new kind of failure is
        // described as a network problem until it gets a branch of its own.
        content.sectionTitle = t("更新下载失败", "Download Failed");
        content.lines = { t("未能完成更新下载，请检查网络连接后重试。",
            "The update could not be downloaded. Check your connection and try again.") };
    }
    // From here on the content depends on whether the update is required, not on what failed: both
    // failures offer a retry and are marked as danger.
    const bool required = phase.item.requirement.isRequired();
    content.caption = required
        ? t("重试成功前不能开始新的听写；已开始的任务不会被中断。",
            "New dictation stays blocked until retry succeeds; active tasks continue.")
        : t("关闭提示后仍可继续使用当前版本。", "Close this window to keep using the current version.");
    content.secondaryActionTitle = required ? t.quit() : t("关闭", "Close");
    content.primaryActionTitle = t("重试", "Retry");
    content.isDanger = true;
}

// Sets no secondary title, so the window has no second button while the installation runs.
void describeInstalling(SoftwareUpdateViewContent& content, const Words& t)
{
    content.sectionTitle = t("正在安装更新", "Installing Update");
    content.lines = { t("Vantro 正在完成安装，随后将自动重新启动。",
        "Vantro is finishing the update and will restart automatically.") };
    content.caption = t("安装期间请勿退出 Vantro。", "Do not quit Vantro during installation.");
    content.primaryActionTitle = t("正在安装…", "Installing…");
    content.primaryActionEnabled = false;
}

// A required update the user retried, while the feed is read again: dictation waits for it,
// and the window says so in the words of the failure it replaces.
void describeChecking(SoftwareUpdateViewContent& content, const Words& t)
{
    content.sectionTitle = t("正在重新检查更新", "Checking for the Update Again");
    content.lines = { t("Vantro 正在重新获取更新，完成前不能开始新的听写。",
        "Vantro is checking for the update again. New dictation waits until it finishes.") };
    content.caption = t("已开始的听写任务不会被中断。", "Active dictation will not be interrupted.");
    // Quitting is offered without asking whether the update is required, because this phase stands
    // for a required one.
    content.secondaryActionTitle = t.quit();
    content.primaryActionTitle = t("正在检查…", "Checking…");
    content.primaryActionEnabled = false;
}

} // namespace

SoftwareUpdateViewContent SoftwareUpdateViewContent::make(
    const SoftwareUpdatePhase& phase, std::uint64_t downloadedBytes, VantroLanguage language)
{
    const Words t { language };
    const SoftwareUpdateItem& item = phase.item;
    SoftwareUpdateViewContent content;
    content.heading = t("Vantro 有新版本", "A New Version of Vantro Is Available");
    const QString size = item.displaySize.value_or(t("大小未知", "Size unknown"));
    // The two-argument arg() fills both places in one pass, so a "%2" within the version text
    // would not be replaced by the size.
    content.versionLine
        = vantroText(language, QStringLiteral("版本 %1 · 约 %2"), QStringLiteral("Version %1 · About %2"))
              .arg(item.version, size);

    // There is no default case: a kind without a case would return only the heading and the
    // version line, and compilers can warn about the one left out.
    switch (phase.kind) {
    case SoftwareUpdatePhase::Kind::available:
        describeAvailable(content, item, t);
        break;
    case SoftwareUpdatePhase::Kind::downloading:
        describeDownloading(content, phase, downloadedBytes, t);
        break;
    case SoftwareUpdatePhase::Kind::ready:
        describeReady(content, item.requirement.isRequired(), t);
        break;
    case SoftwareUpdatePhase::Kind::failed:
        describeFailure(content, phase, t);
        break;
    case SoftwareUpdatePhase::Kind::installing:
        describeInstalling(content, t);
        break;
    case SoftwareUpdatePhase::Kind::checking:
        describeChecking(content, t);
        break;
    }
    return content;
}

} // namespace vantro
