#pragma once

#include "UI/ThemedView.h"

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// A button of the consent window: the primary one filled with the inverse colours, the
// secondary one on the surface with a border; 44 high, corner radius 11, drawn at opacity 0.4
// while disabled.
class DiagnosticReportButton final : public ThemedButton {
    Q_OBJECT

public:
    enum class Kind { primary, secondary };

    DiagnosticReportButton(Kind kind, QString title, int width, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // 1 while enabled, 0.4 while disabled.
    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.4; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

} // namespace vantro
