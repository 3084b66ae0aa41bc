#pragma once

#include "Documents/VantroTextDocumentKind.h"
#include "Domain/DictationMode.h"
#include "Product/HomePresentation.h"
#include "UI/ThemedView.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace vantro {

class LinkButton;
class SymbolTextButton;
class TextLabel;
class VantroLargeKeycap;
class VantroModePicker;
class VantroStatusLabel;
class VantroStatusSettingsMenu;

// The status centre on the 720 × 560 canvas: whether the product is ready, the shortcut as a
// large keycap with the mode picker under it or, while a permission is missing, the setup rows
// that lead to the permission repair; around them the brand, the language toggle, the account
// control, the settings menu and the usage summary. It keeps no model: every value comes from
// the presentation and every action leaves through the caller's closures.
//
// The mode picker always shows the presentation's mode, the one in force: a choice calls
// setMode, and the picker moves only when the presentation that comes back says so, so a
// refused change never stays on screen.
class ProductHomeView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize canvasSize { 720, 560 };

    struct Actions {
        std::function<void(DictationMode)> setMode;
        std::function<void()> showCustomAISettings;
        std::function<void()> showDictionary;
        std::function<void()> showMembership;
        std::function<void()> showShortcutEditor;
        std::function<void()> repairPermissions;
        std::function<QCoro::Task<>()> logout;
        std::function<void()> toggleLanguage;
        std::function<void(VantroTextDocumentKind)> showDocument;
    };

    // `usageSummary` is the billing usage summary, placed at (509, 382); absent, a placeholder
    // takes its place until the billing surface exists.
    ProductHomeView(HomePresentation presentation, QString accountLabel, Actions actions,
        std::unique_ptr<QWidget> usageSummary = {}, QWidget* parent = nullptr);

    const HomePresentation& presentation() const { return m_presentation; }
    void setPresentation(const HomePresentation& presentation);
    void setAccountLabel(const QString& accountLabel);

    // The readiness rule: every item ready (an empty list counts as ready).
    static bool isReady(const HomePresentation& presentation);
    // The row rule: the first item missing or needing setup; the second or third likewise.
    static bool showsMicrophoneRow(const HomePresentation& presentation);
    static bool showsAccessibilityRow(const HomePresentation& presentation);

    SymbolTextButton* languageToggle() const { return m_language; }
    SymbolTextButton* accountControl() const { return m_account; }
    VantroStatusLabel* statusLabel() const { return m_status; }
    TextLabel* headline() const { return m_headline; }
    TextLabel* instruction() const { return m_instruction; }
    VantroLargeKeycap* keycap() const { return m_keycap; }
    VantroModePicker* modePicker() const { return m_modePicker; }
    TextLabel* modeNote() const { return m_modeNote; }
    QWidget* setupRows() const { return m_setupRows; }
    QWidget* setupFooter() const { return m_setupFooter; }
    VantroStatusSettingsMenu* settingsMenu() const { return m_settingsMenu; }
    QWidget* usageSummary() const { return m_usageSummary; }

protected:
    void applyTexts() override;

private:
    void buildHeader();
    void buildGuidance();
    void buildSetupFooter();
    void buildSettingsMenu();
    void placeUsageSummary(std::unique_ptr<QWidget> usageSummary);
    void rebuildStatus();
    void rebuildKeycap();
    void rebuildSetupRows();
    void applyPresentation();
    QWidget* makeSetupRow(const QString& name, const QString& title, const QString& action,
        const QString& detail, QWidget* parent);

    HomePresentation m_presentation;
    QString m_accountLabel;
    Actions m_actions;

    SymbolTextButton* m_language = nullptr;
    SymbolTextButton* m_account = nullptr;
    VantroStatusLabel* m_status = nullptr;
    TextLabel* m_headline = nullptr;
    TextLabel* m_instruction = nullptr;
    VantroLargeKeycap* m_keycap = nullptr;
    VantroModePicker* m_modePicker = nullptr;
    TextLabel* m_modeNote = nullptr;
    QWidget* m_setupRows = nullptr;
    QWidget* m_setupFooter = nullptr;
    TextLabel* m_footerLeadIn = nullptr;
    LinkButton* m_footerLink = nullptr;
    TextLabel* m_footerClosing = nullptr;
    VantroStatusSettingsMenu* m_settingsMenu = nullptr;
    QWidget* m_usageSummary = nullptr;
};

} // namespace vantro
