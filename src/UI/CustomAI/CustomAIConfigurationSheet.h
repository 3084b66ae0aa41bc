#pragma once

#include "CustomAI/CustomAISettingsCoordinator.h"
#include "UI/CustomAI/CustomAISettingsCopy.h"
#include "UI/ThemedView.h"

#include <QList>
#include <QPointer>

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace vantro {

class CustomAISettingsButton;

// The panel in which one provider of one category is configured: its fields, its model, a
// test of the drafts, and keeping, dropping or keeping-and-selecting the edits. Holds nothing
// of its own: every value is read from the coordinator and every edit goes back to it at once.
class CustomAIConfigurationSheet : public ThemedView {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 620;
    // 300 for no field or one, 380 for two, 460 for more.
    static int heightForFieldCount(qsizetype fieldCount);
    // Where the page places a sheet of that height.
    static QPoint offsetForHeight(int height);

    CustomAIConfigurationSheet(CustomAISettingsCoordinator& coordinator, CustomAIServiceCategory category,
        QWidget* parent = nullptr);

    CustomAIServiceCategory category() const { return m_category; }
    bool isModelListPresented() const { return m_modelListPresented; }
    QList<QLineEdit*> fieldEditors() const { return m_editors; }
    QAbstractButton* modelPicker() const;
    QList<CustomAISettingsButton*> buttons() const { return m_buttons; }
    QString statusText() const;
    QString currentModelName() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void applyTexts() override;

private:
    struct ProviderView;
    ProviderView editedProvider() const;
    void build();
    void refresh();
    void toggleModelList();
    CustomAITestScope scope() const;
    CustomAITestStatus testStatus() const;

    CustomAISettingsCoordinator& m_coordinator;
    const CustomAIServiceCategory m_category;
    CustomAISettingsCopy m_copy;
    bool m_modelListPresented = false;
    QLabel* m_title = nullptr;
    QList<QLabel*> m_labels;
    QList<QLineEdit*> m_editors;
    QList<CustomAIFieldID> m_fieldIDs;
    QLabel* m_modelLabel = nullptr;
    QAbstractButton* m_picker = nullptr;
    QWidget* m_modelList = nullptr;
    QList<CustomAISettingsButton*> m_buttons;
};

} // namespace vantro
