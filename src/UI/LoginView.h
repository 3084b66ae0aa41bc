#pragma once

#include "Documents/VantroTextDocumentKind.h"
#include "Product/LoginPresentation.h"
#include "UI/ThemedView.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <functional>

class QLineEdit;

namespace vantro {

class SymbolTextButton;
class LinkButton;
class TextLabel;
class VantroCheckbox;
class LoginPrimaryButton;
class PaintedBox;
class RequestCodeButton;
class WelcomeLine;

// The SMS sign-in screen on the 720 × 560 canvas: the welcome, the headline and the speed chip
// on the left; on the right the phone field, the code field with its request button, the terms
// box with its two document links and the log-in button; on top the language button and the
// feedback (a pill at the top or a compact toast at the bottom). It holds no sign-in logic: it
// shows what the product flow publishes, reformats what is typed, and passes its actions on.
class LoginView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize canvasSize { 720, 560 };
    static constexpr QPoint formOrigin { 389, 226 };
    static constexpr QRect toastFrame { 390, 478, 286, 38 };
    static constexpr QRect brandMarkFrame { 331, 76, 56, 56 };
    // High enough that the pill ends above the brand mark instead of covering its top.
    static constexpr int pillTop = 22;
    static constexpr int pillHeight = 44;

    // The published sign-in state the screen draws.
    struct State {
        QString phone;
        QString verificationCode;
        bool termsAccepted = false;
        LoginPresentation presentation;
        qint64 resendSecondsRemaining = 0;
        bool isSMSRequestLocked = false;
        qint64 verificationCodeFocusGeneration = 0;
        bool isRequestingSMSCode = false;
        bool isVerifyingSMSCode = false;
        QString shortcutDisplayName;
    };

    struct Actions {
        std::function<void(const QString&)> setPhone;
        std::function<void(const QString&)> setVerificationCode;
        std::function<void(bool)> setTermsAccepted;
        std::function<QCoro::Task<>()> requestSMSCode;
        std::function<QCoro::Task<>()> verifySMSCode;
        std::function<void()> toggleLanguage;
        std::function<void(VantroTextDocumentKind)> showDocument;
    };

    LoginView(State state, Actions actions, QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    // Shows the new state; a raised focus generation moves the focus to the code field.
    void setState(const State& state);

    // Whether a code may be requested now: none in flight, no wait, no lock, a valid number.
    static bool canRequestCode(const State& state);
    static QString requestCodeTitle(const State& state, VantroLanguage language);

    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* codeField() const { return m_code; }
    QAbstractButton* requestCodeButton() const;
    QAbstractButton* verifyButton() const;
    VantroCheckbox* termsBox() const { return m_terms; }
    SymbolTextButton* languageButton() const { return m_language; }
    QWidget* phoneRow() const { return m_phoneRow; }
    QWidget* codeRow() const { return m_codeRow; }
    QWidget* welcomeLine() const;
    QWidget* speedChip() const { return m_chip; }
    // Present while their feedback is shown.
    QWidget* smsPill() const;
    QWidget* compactToast() const;

    // The strokes of the two field rows and the colours of the request button, as drawn.
    struct Stroke {
        ThemeColor colour;
        qreal opacity;
        qreal width;
    };
    Stroke phoneRowStroke() const;
    Stroke codeRowStroke() const;
    ThemeColor requestCodeTitleColor() const;
    ThemeColor requestCodeBoxColor() const;
    bool verifyLooksEnabled() const;

protected:
    void applyTexts() override;
    void applyAppearance() override;

private:
    void buildIntroduction();
    void buildPhoneRow(QWidget* form);
    void buildCodeRow(QWidget* form);
    void buildTermsRow(QWidget* form);
    void buildVerifyButton(QWidget* form);
    void buildLanguageButton();
    void buildFeedback();
    void applyState();
    void applyFeedback();
    void phoneEdited(const QString& text);
    void codeEdited(const QString& text);

    State m_state;
    Actions m_actions;
    SymbolTextButton* m_language = nullptr;
    WelcomeLine* m_welcome = nullptr;
    TextLabel* m_headline = nullptr;
    QWidget* m_chip = nullptr;
    TextLabel* m_chipText = nullptr;
    QWidget* m_phoneRow = nullptr;
    QLineEdit* m_phone = nullptr;
    QWidget* m_codeRow = nullptr;
    QLineEdit* m_code = nullptr;
    RequestCodeButton* m_requestCode = nullptr;
    QWidget* m_termsRow = nullptr;
    VantroCheckbox* m_terms = nullptr;
    LinkButton* m_serviceTerms = nullptr;
    TextLabel* m_and = nullptr;
    LinkButton* m_privacy = nullptr;
    LoginPrimaryButton* m_verify = nullptr;
    QWidget* m_pill = nullptr;
    TextLabel* m_pillText = nullptr;
    QWidget* m_toast = nullptr;
    TextLabel* m_toastText = nullptr;
    // What the feedback elements fade towards.
    bool m_pillShown = false;
    bool m_toastShown = false;
};

} // namespace vantro
