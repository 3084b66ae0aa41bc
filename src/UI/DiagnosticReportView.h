#pragma once

#include "Diagnostics/DiagnosticReportContent.h"
#include "Diagnostics/DiagnosticReportViewState.h"
#include "UI/DiagnosticReportActionGate.h"
#include "UI/ThemedView.h"

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;

namespace vantro {

class DiagnosticReportButton;

// The four actions of the consent window, handed to every view unchanged.
struct DiagnosticReportControllerActions {
    // Not Now; true when the current report was discarded.
    std::function<QCoro::Task<bool>()> notNow;
    std::function<void()> send;
    std::function<void()> retry;
    std::function<void()> done;
};

// The consent window's content, 480 × 280: title, body (selectable, so the report number can
// be copied), caption, and the buttons at the right edge (primary rightmost). It shows one
// state in the language of its scope and the desktop's appearance, and only calls its actions;
// "Not Now" runs through a gate so a second press while the first runs does nothing.
class DiagnosticReportView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize viewSize { 480, 280 };

    DiagnosticReportView(DiagnosticReportViewState state, DiagnosticReportControllerActions actions,
        QWidget* parent = nullptr);

    const DiagnosticReportViewState& state() const { return m_state; }
    DiagnosticReportContent content() const { return DiagnosticReportContent::make(m_state, language()); }
    QLabel* titleLabel() const { return m_title; }
    QLabel* bodyLabel() const { return m_body; }
    QLabel* captionLabel() const { return m_caption; }
    DiagnosticReportButton* primaryButton() const { return m_primary; }
    // Null in the states without one.
    DiagnosticReportButton* secondaryButton() const { return m_secondary; }
    DiagnosticReportActionGate& gate() const { return *m_gate; }

    // The title as rich text: in English the failed title draws its apostrophe in the system
    // font, which the application face lacks.
    static QString titleMarkup(
        const QString& title, const DiagnosticReportViewState& state, VantroLanguage language);

protected:
    void applyTexts() override;
    void applyAppearance() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void primaryAction();
    void secondaryAction();
    void applyEnabling();

    DiagnosticReportViewState m_state;
    DiagnosticReportControllerActions m_actions;
    DiagnosticReportActionGate* m_gate;
    QLabel* m_title;
    QLabel* m_body;
    QLabel* m_caption;
    DiagnosticReportButton* m_primary;
    DiagnosticReportButton* m_secondary = nullptr;
};

} // namespace vantro
