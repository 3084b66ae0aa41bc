#pragma once

#include "Diagnostics/DiagnosticReportViewState.h"
#include "Support/VantroLanguage.h"

#include <QString>

#include <optional>

namespace vantro {

// The texts and settings of the consent window in one state and one language.
struct DiagnosticReportContent {
    enum class TitleTone { primary, success, danger };

    QString title;
    QString body;
    QString caption;
    // Present only in the failed state.
    std::optional<QString> captionAccessibilityHint;
    // Absent: no secondary button.
    std::optional<QString> secondaryActionTitle;
    QString primaryActionTitle;
    bool primaryActionEnabled = true;
    TitleTone titleTone = TitleTone::primary;

    static DiagnosticReportContent make(const DiagnosticReportViewState& state, VantroLanguage language);
    // "diagnostics." and the state's key: prompt, abnormal-exit, sending, sent, failed.
    static QString viewIdentifier(const DiagnosticReportViewState& state);
    // 132 while sending, 116 otherwise.
    static int primaryActionWidth(const DiagnosticReportViewState& state);

    friend bool operator==(const DiagnosticReportContent&, const DiagnosticReportContent&) = default;
};

} // namespace vantro
