/*
 * Supplies the texts, buttons, title tone, view identifier and button width of the report window
 * for a given state. make chooses between a Chinese and an English wording, while the identifier
 * and the width do not depend on the language. Nothing is stored between calls, so equal states
 * and languages give equal content.
 */
#include "Diagnostics/DiagnosticReportContent.h"

namespace vantro {

// Each return fills the fields by position: title, body, caption, accessibility hint, secondary
// title, primary title, enabled flag, tone. Several neighbours have the same type, so two swapped
// texts would still compile and appear in the wrong place.
DiagnosticReportContent DiagnosticReportContent::make(
    const DiagnosticReportViewState& state, VantroLanguage language)
{
    // Both wordings are built before one is chosen, and both are plain strings, so the order
    // Chinese, then English, must be kept in every call.
    const auto t = [language](const QString& chinese, const QString& english) {
        return vantroText(language, chinese, english);
    };
    const QString notNow = t(QStringLiteral("暂不发送"), QStringLiteral("Not Now"));
    const QString sendIssue = t(QStringLiteral("发送问题"), QStringLiteral("Send Issue"));
    switch (state.kind()) {
    case DiagnosticReportViewState::Kind::prompt:
        // The two prompts share their buttons and tone and differ only in the three texts, so a
        // change to the buttons has to be made in both returns.
        if (state.isAbnormalExit()) {
            return { t(QStringLiteral("Vantro 上次意外退出"), QStringLiteral("Vantro quit unexpectedly")),
                t(QStringLiteral("已检测到上次运行发生异常。是否发送问题，帮助我们定位原因？"),
                    QStringLiteral(
                        "Vantro did not exit normally last time. Send an issue report to help us find "
                        "the cause?")),
                t(QStringLiteral("不会自动上传；仅在你确认后发送经过脱敏的诊断信息。"),
                    QStringLiteral(
                        "Nothing is uploaded automatically. Redacted diagnostics are sent only after "
                        "you confirm.")),
                std::nullopt, notNow, sendIssue, true, TitleTone::primary };
        }
        // This caption tells the user what is sent and what is not, so a change to the contents of
        // the envelope has to be checked against it.
        return { t(QStringLiteral("Vantro 遇到问题"), QStringLiteral("Vantro encountered an issue")),
            t(QStringLiteral("刚才的操作未能完成。是否发送问题，帮助我们分析并改进？"),
                QStringLiteral("The last action could not be completed. Send an issue report to help us "
                               "investigate and improve?")),
            t(QStringLiteral(
                  "仅发送错误、版本、系统和操作阶段信息；不包含语音、识别文字、整理结果、手机号或密钥。"),
                QString::fromUtf8(
                    "Sends only error, version, system, and workflow-stage data\u2014never audio, "
                    "transcripts, organized text, phone numbers, or keys.")),
            std::nullopt, notNow, sendIssue, true, TitleTone::primary };
    case DiagnosticReportViewState::Kind::sending:
        // No secondary button and a disabled primary one: the window offers no action here, just
        // as the coordinator's send, retry and discard do nothing while its presentation is
        // sending.
        return { t(QString::fromUtf8("正在发送问题\u2026"), QString::fromUtf8("Sending issue\u2026")),
            t(QStringLiteral("正在安全上传经过脱敏的错误日志，请稍候。"),
                QStringLiteral("Securely uploading redacted diagnostic data. Please wait.")),
            t(QStringLiteral("发送完成前可以继续等待；不会要求填写问题描述。"),
                QStringLiteral("You can keep waiting while it sends; no issue description is required.")),
            std::nullopt, std::nullopt,
            t(QString::fromUtf8("正在发送\u2026"), QString::fromUtf8("Sending\u2026")), false,
            TitleTone::primary };
    // The number is joined in between two fixed parts that carry the spaces. With the number X7
    // the English body reads "Report ID X7 can be used for follow-up."
    case DiagnosticReportViewState::Kind::sent:
        return { t(QStringLiteral("问题已发送"), QStringLiteral("Issue sent")),
            t(QStringLiteral("感谢你的帮助。问题编号 ") + state.number()
                    + QStringLiteral(" 可用于后续定位。"),
                QStringLiteral("Thanks for helping. Report ID ") + state.number()
                    + QStringLiteral(" can be used for follow-up.")),
            t(QStringLiteral("本次仅上传经过脱敏的诊断信息。"),
                QStringLiteral("Only redacted diagnostic data was uploaded.")),
            std::nullopt, std::nullopt, t(QStringLiteral("完成"), QStringLiteral("Done")), true,
            TitleTone::success };
    // The only state with an accessibility hint. The primary button is enabled as Retry, which
    // fits the coordinator: it accepts retry in the failed state alone.
    case DiagnosticReportViewState::Kind::failed:
        return { t(QStringLiteral("发送失败"), QString::fromUtf8("Couldn\u2019t send")),
            t(QStringLiteral("暂时无法发送问题，请检查网络连接后重试。"),
                QStringLiteral("The issue could not be sent. Check your connection and try again.")),
            t(QStringLiteral("如果选择暂不发送，本次错误日志将保留到本地诊断轮转期限结束。"),
                QStringLiteral(
                    "If you choose Not Now, this diagnostic stays on this computer until its local rotation "
                    "period ends.")),
            t(QStringLiteral(
                  "选择暂不发送会删除已确认的诊断报告；仅不含内容的本地错误事件环会保留到轮转期限。"),
                QStringLiteral(
                    "Not Now deletes the consented diagnostic report; only the content-free local event "
                    "ring remains until rotation.")),
            notNow, t(QStringLiteral("重试"), QStringLiteral("Retry")), true, TitleTone::danger };
    }
    // Reached only by a kind outside the four above; the texts are then empty and the other fields
    // keep their defaults.
    return {};
}

// The prompt kind is split by isAbnormalExit, so four kinds give five identifiers.
QString DiagnosticReportContent::viewIdentifier(const DiagnosticReportViewState& state)
{
    switch (state.kind()) {
    case DiagnosticReportViewState::Kind::prompt:
        return state.isAbnormalExit() ? QStringLiteral("diagnostics.abnormal-exit")
                                      : QStringLiteral("diagnostics.prompt");
    case DiagnosticReportViewState::Kind::sending:
        return QStringLiteral("diagnostics.sending");
    case DiagnosticReportViewState::Kind::sent:
        return QStringLiteral("diagnostics.sent");
    case DiagnosticReportViewState::Kind::failed:
        return QStringLiteral("diagnostics.failed");
    }
    return {};
}

int DiagnosticReportContent::primaryActionWidth(const DiagnosticReportViewState& state)
{
    return state.kind() == DiagnosticReportViewState::Kind::sending ? 132 : 116;
}

} // namespace vantro
