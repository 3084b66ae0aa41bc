#pragma once

#include "UI/ThemedView.h"

#include <functional>

namespace vantro {

class VantroCompactPrimaryButton;
class TextLabel;

// A 430 × 94 card naming one permission, explaining it in one line, and either showing that it
// is granted ("已开启" / "Enabled") or offering a compact button that runs action once per press.
// The caller passes its texts already in the interface language.
class VantroPermissionCard : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize cardSize { 430, 94 };
    static constexpr QRect titleFrame { 17, 18, 266, 23 };
    static constexpr QRect detailFrame { 17, 52, 266, 19 };
    static constexpr QRect trailingFrame { 293, 27, 116, 40 };

    VantroPermissionCard(const QString& title, const QString& detail, bool granted, const QString& actionTitle,
        std::function<void()> action, QWidget* parent = nullptr);

    bool isGranted() const { return m_granted; }
    // Replaces the button with the granted text (or back) and changes nothing else.
    void setGranted(bool granted);

    TextLabel* titleLabel() const { return m_title; }
    TextLabel* detailLabel() const { return m_detail; }
    // Present only while not granted.
    VantroCompactPrimaryButton* actionButton() const;
    // Present only while granted.
    TextLabel* grantedLabel() const;

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_granted;
    TextLabel* m_title;
    TextLabel* m_detail;
    VantroCompactPrimaryButton* m_button;
    TextLabel* m_grantedText;
};

} // namespace vantro
