#include "UI/CustomAI/CustomAIConfigurationSheet.h"

#include "CustomAI/CustomAIProviderCatalog.h"
#include "UI/CustomAI/CustomAISettingsButton.h"
#include "UI/VantroTheme.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace vantro {

namespace {

constexpr int fieldWidth = 564;

QFont face(QFont::Weight weight, int size)
{
    return VantroTheme::font(VantroTheme::postScriptName(weight), size);
}

// A plain-style row the model picker and its options draw as: text, optional trailing mark.
class ModelRow : public QAbstractButton {
public:
    ModelRow(QString mark, bool divider, QWidget* parent)
        : QAbstractButton(parent)
        , m_mark(std::move(mark))
        , m_divider(divider)
    {
        setFixedSize(fieldWidth, 40);
        setCursor(Qt::PointingHandCursor);
    }
    bool m_filled = false; // the picker draws the field surface, the options the raised colour

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme scheme = Appearance::colorSchemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (m_filled) {
            painter.fillPath(shape, VantroTheme::Palette::canvas().resolve(scheme));
            painter.setPen(QPen(VantroTheme::Palette::border().resolve(scheme), 1));
            painter.drawPath(shape);
        } else {
            painter.fillRect(rect(), VantroTheme::Palette::raised().resolve(scheme));
        }
        painter.setFont(face(QFont::Normal, 14));
        painter.setPen(VantroTheme::Palette::primaryText().resolve(scheme));
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (!m_mark.isEmpty()) {
            QFont mark = font();
            mark.setPixelSize(11);
            mark.setWeight(QFont::DemiBold);
            painter.setFont(mark);
            painter.setPen((m_mark == QStringLiteral("✓") ? VantroTheme::Palette::warmAccent()
                                                          : VantroTheme::Palette::secondaryText())
                               .resolve(scheme));
            painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight, m_mark);
        }
        if (m_divider) {
            QColor line = VantroTheme::Palette::border().resolve(scheme);
            line.setAlphaF(line.alphaF() * 0.55);
            painter.fillRect(QRect(0, height() - 1, width(), 1), line);
        }
    }

private:
    QString m_mark;
    bool m_divider;
};

} // namespace

struct CustomAIConfigurationSheet::ProviderView {
    QString rawID;
    QString zhName;
    QString enName;
    QList<CustomAIFieldDescriptor> fields;
    QList<CustomAIModelDescriptor> models;
    bool present = false;
};

int CustomAIConfigurationSheet::heightForFieldCount(qsizetype fieldCount)
{
    if (fieldCount < 2)
        return 300;
    return fieldCount == 2 ? 380 : 460;
}

QPoint CustomAIConfigurationSheet::offsetForHeight(int height)
{
    return { 50, height == 300 ? 100 : height == 380 ? 75 : 50 };
}

CustomAIConfigurationSheet::CustomAIConfigurationSheet(
    CustomAISettingsCoordinator& coordinator, CustomAIServiceCategory category, QWidget* parent)
    : ThemedView(parent)
    , m_coordinator(coordinator)
    , m_category(category)
    , m_copy(CustomAISettingsCopy::make(language()))
{
    build();
    connect(
        &m_coordinator, &CustomAISettingsCoordinator::changed, this, &CustomAIConfigurationSheet::refresh);
}

CustomAIConfigurationSheet::ProviderView CustomAIConfigurationSheet::editedProvider() const
{
    ProviderView view;
    if (m_category == CustomAIServiceCategory::asr) {
        const auto id = m_coordinator.editingASRProviderID();
        if (const auto provider = id ? CustomAIProviderCatalog::asrProvider(*id) : std::nullopt)
            view = { rawValue(provider->id), provider->zhName, provider->enName, provider->fields,
                provider->models, true };
    } else {
        const auto id = m_coordinator.editingOptimizationProviderID();
        if (const auto provider = id ? CustomAIProviderCatalog::optimizationProvider(*id) : std::nullopt)
            view = { rawValue(provider->id), provider->zhName, provider->enName, provider->fields,
                provider->models, true };
    }
    return view;
}

CustomAITestScope CustomAIConfigurationSheet::scope() const
{
    return m_category == CustomAIServiceCategory::asr ? CustomAITestScope::asr
                                                      : CustomAITestScope::optimization;
}

CustomAITestStatus CustomAIConfigurationSheet::testStatus() const
{
    return m_coordinator.testStatus(scope());
}

QAbstractButton* CustomAIConfigurationSheet::modelPicker() const
{
    return m_picker;
}

void CustomAIConfigurationSheet::build()
{
    const ProviderView provider = editedProvider();
    const int h = heightForFieldCount(provider.fields.size());
    setFixedSize(sheetWidth, h);
    const bool english = language() == VantroLanguage::english;

    m_title = new QLabel(this);
    m_title->setFont(face(QFont::Bold, 23));
    m_title->move(28, 20);

    int y = 72;
    for (const auto& field : provider.fields) {
        auto* label = new QLabel(english ? field.enLabel : field.zhLabel, this);
        label->setFont(face(QFont::Medium, 13));
        label->move(28, y);
        label->adjustSize();
        auto* editor = new QLineEdit(this);
        editor->setFont(face(QFont::Normal, 14));
        editor->setFixedSize(fieldWidth, 40);
        editor->move(28, y + label->height() + 2);
        editor->setTextMargins(12, 0, 12, 0);
        editor->setFrame(false);
        editor->setPlaceholderText(
            english ? QStringLiteral("Enter ") + field.enLabel : QStringLiteral("请输入") + field.zhLabel);
        editor->setAccessibleName(english ? field.enLabel : field.zhLabel);
        if (field.isSecret) {
            // Masked on screen and to accessibility, and never copied or dragged out.
            editor->setEchoMode(QLineEdit::Password);
            editor->setContextMenuPolicy(Qt::NoContextMenu);
            editor->setDragEnabled(false);
            editor->setInputMethodHints(
                Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        }
        editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        editor->setText(m_coordinator.fieldValue(field.id, m_category));
        const CustomAIFieldID id = field.id;
        connect(editor, &QLineEdit::textEdited, this,
            [this, id](const QString& value) { m_coordinator.setField(id, value, m_category); });
        m_labels << label;
        m_editors << editor;
        m_fieldIDs << id;
        y = editor->y() + editor->height() + 14;
    }
    m_modelLabel = new QLabel(m_copy.model, this);
    m_modelLabel->setFont(face(QFont::Medium, 13));
    m_modelLabel->move(28, y);
    m_modelLabel->adjustSize();
    const bool selectable = provider.models.size() != 1;
    auto* picker = new ModelRow(selectable ? QStringLiteral("⌄") : QString(), false, this);
    picker->m_filled = true;
    picker->move(28, y + m_modelLabel->height() + 2);
    picker->setEnabled(selectable);
    if (selectable) {
        picker->setObjectName(QStringLiteral("custom-ai.model-picker"));
        connect(picker, &QAbstractButton::clicked, this, &CustomAIConfigurationSheet::toggleModelList);
    }
    m_picker = picker;

    const bool isSelected = m_category == CustomAIServiceCategory::asr
        ? m_coordinator.editingASRProviderID() == m_coordinator.configuration().selectedASRProviderID
        : m_coordinator.editingOptimizationProviderID()
            == m_coordinator.configuration().selectedOptimizationProviderID;
    const int buttonY = h - 66;
    auto* test = new CustomAISettingsButton(m_copy.testConfiguration, false, 102, this);
    auto* cancel = new CustomAISettingsButton(m_copy.cancel, false, 80, this);
    auto* save = new CustomAISettingsButton(m_copy.save, isSelected, 92, this);
    test->move(isSelected ? 294 : 174, buttonY);
    cancel->move(isSelected ? 408 : 288, buttonY);
    save->move(isSelected ? 500 : 380, buttonY);
    connect(test, &QAbstractButton::clicked, this, [this] {
        QPointer<CustomAISettingsCoordinator> coordinator(&m_coordinator);
        [](QPointer<CustomAISettingsCoordinator> target, CustomAITestScope scope) -> QCoro::Task<> {
            if (target)
                co_await target->test(scope);
        }(coordinator, scope());
    });
    connect(cancel, &QAbstractButton::clicked, &m_coordinator, &CustomAISettingsCoordinator::cancelEditing);
    connect(save, &QAbstractButton::clicked, &m_coordinator, &CustomAISettingsCoordinator::finishEditing);
    m_buttons = { test, cancel, save };
    if (!isSelected) {
        QString label = m_copy.saveAndEnable;
        if (english)
            label.replace(QStringLiteral(" and "), QStringLiteral(" and\n"));
        auto* enable = new CustomAISettingsButton(label, true, 102, this);
        enable->setAllowsWrapping(english);
        enable->move(490, buttonY);
        connect(enable, &QAbstractButton::clicked, &m_coordinator,
            &CustomAISettingsCoordinator::commitEditingAndEnable);
        m_buttons << enable;
    }
    applyTexts();
    refresh();
}

QString CustomAIConfigurationSheet::currentModelName() const
{
    const ProviderView provider = editedProvider();
    QString modelID;
    const auto& configuration = m_coordinator.configuration();
    if (m_category == CustomAIServiceCategory::asr) {
        if (const auto found = configuration.asrProfiles.find(provider.rawID);
            found != configuration.asrProfiles.end())
            modelID = found->second.modelID;
    } else if (const auto found = configuration.optimizationProfiles.find(provider.rawID);
               found != configuration.optimizationProfiles.end()) {
        modelID = found->second.modelID;
    }
    for (const auto& model : provider.models)
        if (model.id == modelID)
            return language() == VantroLanguage::english ? model.enName : model.zhName;
    return {};
}

void CustomAIConfigurationSheet::toggleModelList()
{
    m_modelListPresented = !m_modelListPresented;
    delete m_modelList;
    m_modelList = nullptr;
    if (m_modelListPresented) {
        const ProviderView provider = editedProvider();
        const QString current = currentModelName();
        m_modelList = new QWidget(this);
        m_modelList->move(m_picker->x(), m_picker->y() + 44);
        int y = 0;
        for (qsizetype index = 0; index < provider.models.size(); ++index) {
            const auto& model = provider.models[index];
            const QString name = language() == VantroLanguage::english ? model.enName : model.zhName;
            auto* row = new ModelRow(name == current ? QStringLiteral("✓") : QString(),
                index + 1 < provider.models.size(), m_modelList);
            row->setText(name);
            row->setObjectName(QStringLiteral("custom-ai.model-option.") + model.id);
            row->move(0, y);
            y += row->height();
            const QString id = model.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] {
                m_coordinator.selectModel(id, m_category);
                toggleModelList();
            });
        }
        m_modelList->setFixedSize(fieldWidth, y);
        m_modelList->show();
        m_modelList->raise();
    }
    refresh();
}

void CustomAIConfigurationSheet::applyTexts()
{
    m_copy = CustomAISettingsCopy::make(language());
    const ProviderView provider = editedProvider();
    if (!m_title)
        return;
    m_title->setText(!provider.present              ? QString()
            : language() == VantroLanguage::english ? provider.enName
                                                    : QStringLiteral("配置 ") + provider.zhName);
    m_title->adjustSize();
}

QString CustomAIConfigurationSheet::statusText() const
{
    switch (testStatus()) {
    case CustomAITestStatus::idle:
        return text(QStringLiteral("尚未测试"), QStringLiteral("Not tested"));
    case CustomAITestStatus::running:
        return m_copy.testing;
    case CustomAITestStatus::passed:
        return text(QStringLiteral("测试通过"), QStringLiteral("Test passed"));
    case CustomAITestStatus::failed:
        if (const auto category = m_coordinator.testFailureCategory(scope()))
            return m_copy.testFailure(*category);
        return text(QStringLiteral("测试异常"), QStringLiteral("Test failed"));
    }
    return {};
}

void CustomAIConfigurationSheet::refresh()
{
    for (qsizetype index = 0; index < m_editors.size(); ++index) {
        const QString value = m_coordinator.fieldValue(m_fieldIDs[index], m_category);
        if (m_editors[index]->text() != value)
            m_editors[index]->setText(value);
    }
    m_picker->setText(currentModelName());
    const bool disabled = m_coordinator.actionsDisabled();
    for (auto* button : m_buttons)
        button->setEnabled(!disabled);
    if (!m_buttons.isEmpty())
        m_buttons.first()->setText(
            testStatus() == CustomAITestStatus::running ? m_copy.testing : m_copy.testConfiguration);
    update();
}

void CustomAIConfigurationSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, color(VantroTheme::Palette::raised()));
    painter.setPen(QPen(color(VantroTheme::Palette::border()), 1));
    painter.drawPath(shape);
    // Field surfaces behind the editors.
    for (auto* editor : m_editors) {
        QPainterPath field;
        field.addRoundedRect(QRectF(editor->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(field, color(VantroTheme::Palette::canvas()));
        painter.drawPath(field);
    }
    const auto status = testStatus();
    const QColor statusColour = color(status == CustomAITestStatus::passed ? VantroTheme::Palette::success()
            : status == CustomAITestStatus::failed                         ? VantroTheme::Palette::error()
                                                   : VantroTheme::Palette::secondaryText());
    const int statusY = height() - 54;
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusColour);
    painter.drawEllipse(QRectF(28, statusY + 6, 8, 8));
    painter.setPen(statusColour);
    painter.setFont(face(QFont::Normal, 12));
    painter.drawText(QRectF(46, statusY, 228, 20), Qt::AlignVCenter | Qt::AlignLeft, statusText());
}

} // namespace vantro
