#pragma once

#include "CustomAI/CustomAISettingsCoordinator.h"
#include "CustomAI/CustomAISettingsCopy.h"
#include "UI/CustomAI/CustomAIConfigurationSheet.h"
#include "UI/ThemedView.h"

#include <QList>
#include <QPointer>

class QAbstractButton;

namespace vantro {

class CustomAISettingsButton;

// The page on which the user chooses their own providers: the switch, a card per offered
// provider, the combined test, Cancel and Save; the provider sheet and the alert card are
// layers of it. Owns no data: it shows the coordinator and calls it.
class CustomAISettingsView : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize pageSize { 720, 560 };

    explicit CustomAISettingsView(CustomAISettingsCoordinator& coordinator, QWidget* parent = nullptr);

    QAbstractButton* enableSwitch() const { return m_switch; }
    QList<QAbstractButton*> asrCards() const { return m_asrCards; }
    QList<QAbstractButton*> optimizationCards() const { return m_optimizationCards; }
    CustomAISettingsButton* testButton() const { return m_test; }
    CustomAISettingsButton* cancelButton() const { return m_cancel; }
    CustomAISettingsButton* saveButton() const { return m_save; }
    bool isLoadingVeilShown() const;
    CustomAIConfigurationSheet* sheet() const { return m_sheet; }
    QWidget* alertCard() const { return m_alertCard; }
    QList<CustomAISettingsButton*> alertButtons() const { return m_alertButtons; }
    QString footerStatusText() const;
    // The footer's status while custom AI is on and no test result stands: the names of the
    // selected providers, or that none is selected (never the prefix alone).
    static QString selectionStatus(const CustomAISettingsCopy& copy, const std::optional<QString>& asrName,
        const std::optional<QString>& optimizationName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void applyTexts() override;

private:
    void refresh();
    void rebuildSheet();
    void rebuildAlert();

    CustomAISettingsCoordinator& m_coordinator;
    CustomAISettingsCopy m_copy;
    QAbstractButton* m_switch = nullptr;
    QList<QAbstractButton*> m_asrCards;
    QList<QAbstractButton*> m_optimizationCards;
    CustomAISettingsButton* m_test = nullptr;
    CustomAISettingsButton* m_cancel = nullptr;
    CustomAISettingsButton* m_save = nullptr;
    QWidget* m_veil = nullptr;
    QWidget* m_sheetLayer = nullptr;
    QPointer<CustomAIConfigurationSheet> m_sheet;
    std::optional<CustomAIServiceCategory> m_sheetCategory;
    QWidget* m_alertLayer = nullptr;
    QWidget* m_alertCard = nullptr;
    std::optional<CustomAISettingsAlert> m_shownAlert;
    QList<CustomAISettingsButton*> m_alertButtons;
};

} // namespace vantro
