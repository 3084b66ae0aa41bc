#pragma once

#include "UI/ThemedView.h"

#include <functional>

namespace vantro {

class FittedLabel;
class VantroCompactPrimaryButton;
class VantroSecondaryButton;

// A fixed 480 × 280 dialog: the brand mark, a one-line title (shrunk to 0.82 of its size before
// it is cut), a centred detail of at most two lines and a centred row of up to three buttons:
// Cancel ("取消" / "Cancel"), Recheck ("重新检查授权" / "Recheck") and the primary action. The
// caller gives the title, detail and primary title in the interface language; the Cancel and
// Recheck texts follow the language scope.
class VantroDialogView : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize dialogSize { 480, 280 };
    static constexpr qreal cornerRadius = 18;
    static constexpr QPoint brandMarkOrigin { 212, 24 };
    static constexpr QRect titleFrame { 24, 96, 432, 34 };
    static constexpr QRect detailFrame { 30, 138, 420, 46 };
    static constexpr int buttonRowY = 200;
    static constexpr int buttonHeight = 40;
    static constexpr int buttonSpacing = 10;
    static constexpr int titleSize = 23;
    static constexpr qreal titleMinimumScale = 0.82;

    VantroDialogView(const QString& title, const QString& detail, bool showsCancel, bool showsRecheck,
        const QString& primaryTitle, std::function<void()> cancel, std::function<void()> recheck,
        std::function<void()> primaryAction, QWidget* parent = nullptr);

    // New texts from the caller (a language switch or a new presentation).
    void setTexts(const QString& title, const QString& detail, const QString& primaryTitle);
    // Shows or hides the Recheck button of a dialog built with one; the row is centred again.
    void setRecheckShown(bool shown);

    FittedLabel* titleLabel() const { return m_title; }
    FittedLabel* detailLabel() const { return m_detail; }
    // Present only when built with the dialog (Recheck may be hidden since).
    VantroSecondaryButton* cancelButton() const { return m_cancel; }
    VantroSecondaryButton* recheckButton() const { return m_recheck; }
    VantroCompactPrimaryButton* primaryButton() const { return m_primary; }

protected:
    void applyTexts() override;

private:
    void layoutButtons();

    FittedLabel* m_title = nullptr;
    FittedLabel* m_detail = nullptr;
    VantroSecondaryButton* m_cancel = nullptr;
    VantroSecondaryButton* m_recheck = nullptr;
    VantroCompactPrimaryButton* m_primary = nullptr;
    bool m_recheckShown = true;
};

} // namespace vantro
