#pragma once

#include "CustomAI/CustomAIModelDescriptor.h"
#include "CustomAI/CustomAISettingsCoordinator.h"
#include "CustomAI/CustomAISettingsCopy.h"
#include "UI/ThemedView.h"

#include <QList>
#include <QPointer>

#include <functional>

class QLineEdit;
class QAbstractButton;

namespace vantro {

class CustomAISettingsButton;

// The panel in which one provider of one category is configured: its fields, its model, a
// test of the drafts, and keeping, dropping or keeping-and-selecting the edits. Holds nothing
// of its own but whether the model list is open: every value is read from the coordinator and
// every edit goes back to it at once. Secret fields are masked on screen and to accessibility
// and offer nothing to copy.
class CustomAIConfigurationSheet : public ThemedView {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 620;
    static constexpr int fieldWidth = 564;
    // 300 for no field or one, 380 for two, 460 for more.
    static int heightForFieldCount(qsizetype fieldCount);
    // Where the page places a sheet of that height.
    static QPoint offsetForHeight(int height);

    // What the sheet shows of the provider being edited.
    struct Provider {
        QString rawID;
        QString zhName;
        QString enName;
        QList<CustomAIFieldDescriptor> fields;
        QList<CustomAIModelDescriptor> models;
    };
    // Describes the provider the coordinator edits in a category; none when no provider is
    // edited or it is not known. By default the offered catalog.
    using ProviderLookup
        = std::function<std::optional<Provider>(const CustomAISettingsCoordinator&, CustomAIServiceCategory)>;
    static std::optional<Provider> offeredProvider(
        const CustomAISettingsCoordinator& coordinator, CustomAIServiceCategory category);

    CustomAIConfigurationSheet(CustomAISettingsCoordinator& coordinator, CustomAIServiceCategory category,
        QWidget* parent = nullptr, ProviderLookup lookup = offeredProvider);

    CustomAIServiceCategory category() const { return m_category; }
    bool isModelListPresented() const { return m_modelList != nullptr; }
    QList<QLineEdit*> fieldEditors() const { return m_editors; }
    QAbstractButton* modelPicker() const { return m_picker; }
    QWidget* modelList() const { return m_modelList; }
    QList<CustomAISettingsButton*> buttons() const { return m_buttons; }
    QString title() const;
    QString statusText() const;
    QString currentModelName() const;

protected:
    // The model field from the keyboard: Down, Return, Enter or Space on the field opens the
    // list on the current model; in the list Up and Down move, Return, Enter or Space choose,
    // Escape closes it and goes back to the field.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void applyTexts() override;
    void applyAppearance() override;

private:
    std::optional<Provider> editedProvider() const { return m_lookup(m_coordinator, m_category); }
    void build();
    void refresh();
    // Places the buttons by their titles, which change with the language and the test.
    void layOutButtons();
    // Where the test status is written.
    QRectF statusFrame() const;
    void toggleModelList();
    void closeModelList();
    void openModelList();
    QList<QAbstractButton*> modelOptions() const;
    CustomAITestScope scope() const;
    CustomAITestStatus testStatus() const;
    QString currentModelID() const;

    CustomAISettingsCoordinator& m_coordinator;
    const CustomAIServiceCategory m_category;
    const ProviderLookup m_lookup;
    CustomAISettingsCopy m_copy;
    QList<QLineEdit*> m_editors;
    QList<CustomAIFieldDescriptor> m_fields;
    QList<QRect> m_labelFrames;
    QRect m_modelLabelFrame;
    QAbstractButton* m_picker = nullptr;
    QPointer<QWidget> m_modelList;
    QList<CustomAISettingsButton*> m_buttons;
};

} // namespace vantro
