#pragma once

#include "Product/SessionInterruptionPresentation.h"
#include "UI/ThemedView.h"

#include <QAbstractButton>
#include <functional>

namespace vantro {

class IllustrationView;
class SymbolTextButton;
class TextLabel;
class VantroStatusLabel;

// The screen of an ended session on the 720 × 560 canvas: why it ended (expired, signed in on
// another device, account disabled) with an illustration, and one button back to sign-in.
// The title, detail and button text come from the presentation; the view's own texts (the
// language label, the sign-in state and the status) follow the interface language.
class SessionInterruptionView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize canvasSize { 720, 560 };

    SessionInterruptionView(SessionInterruptionPresentation presentation,
        std::function<void()> beginReauthentication, QWidget* parent = nullptr);

    const SessionInterruptionPresentation& presentation() const { return m_presentation; }
    void setPresentation(const SessionInterruptionPresentation& presentation);

    // A session replaced on another device: the title names another device.
    static bool isDeviceConflict(const SessionInterruptionPresentation& presentation);

    VantroStatusLabel* statusLabel() const { return m_status; }
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* detailLabel() const { return m_detail; }
    TextLabel* signInStateLabel() const { return m_signInState; }
    SymbolTextButton* languageLabel() const { return m_language; }
    IllustrationView* illustration() const { return m_illustration; }
    QAbstractButton* reauthenticateButton() const { return m_button; }

protected:
    void applyTexts() override;

private:
    void applyPresentation();
    void rebuildStatus();

    SessionInterruptionPresentation m_presentation;
    std::function<void()> m_beginReauthentication;
    SymbolTextButton* m_language = nullptr;
    TextLabel* m_signInState = nullptr;
    VantroStatusLabel* m_status = nullptr;
    TextLabel* m_title = nullptr;
    TextLabel* m_detail = nullptr;
    IllustrationView* m_illustration = nullptr;
    QAbstractButton* m_button = nullptr;
};

} // namespace vantro
