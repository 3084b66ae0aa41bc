/*
 * Presents the coordinator's editor state as a form for adding or editing an entry. The dialog
 * keeps no copy of the values: input handlers pass changes to the coordinator, and refresh copies
 * the state back into the controls. No handler calls refresh itself, so it has to run after the
 * state changes for the form to show the result. Validation, saving and deletion are also left to
 * the coordinator, whose validation error and busy flag decide what is marked and what can be
 * used.
 */
#include "UI/Dictionary/DictionaryEntryEditorDialog.h"

#include "Dictionary/DictionarySettingsCoordinator.h"
#include "Dictionary/DictionarySettingsCopy.h"
#include "UI/Dictionary/DictionaryActionButton.h"
#include "UI/Dictionary/DictionaryEditorField.h"
#include "UI/Dictionary/DictionaryToggle.h"
#include "UI/ImageAsset.h"
#include "UI/Shadow.h"
#include "UI/TextLabel.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"

#include <QLineEdit>
#include <QPainter>

namespace vantro {

namespace {

// Centred between the fields: they end at x = 32 + 252 = 284 and resume at 356, midpoint 320, and
// their vertical middle is 129 + 21 = 150. Moving the fields means moving this frame.
constexpr QRectF arrowFrame { 312, 142, 16, 16 };

// Which fields a validation failure marks: the wrong term's, the correct term's.
std::pair<bool, bool> invalidFields(std::optional<DictionaryEditorValidationError> error)
{
    // No error marks neither field, which also clears marks left from an earlier failure when
    // refresh applies the result.
    if (!error)
        return { false, false };
    switch (*error) {
    case DictionaryEditorValidationError::wrongEmpty:
    case DictionaryEditorValidationError::duplicateWrong:
        return { true, false };
    case DictionaryEditorValidationError::correctEmpty:
        return { false, true };
    // Equal values concern both terms; the other two errors do not say which field caused them, so
    // both are marked.
    case DictionaryEditorValidationError::valuesEqual:
    case DictionaryEditorValidationError::fieldTooLong:
    case DictionaryEditorValidationError::invalidLineBreak:
        return { true, true };
    }
    return { false, false };
}

} // namespace

DictionaryEntryEditorDialog::DictionaryEntryEditorDialog(
    DictionarySettingsCoordinator& coordinator, QWidget* parent)
    : ThemedView(parent)
    , m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("dictionary.editor"));
    setFixedSize(designSize);
    applyVantroShadow(this, 0.16, 20, QPointF(0, 16));

    m_title = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Bold), 23),
        VantroTheme::Palette::primaryText(), this);
    m_title->setSingleLine(true);
    m_title->setHeading(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setGeometry(32, 32, 500, QFontMetrics(m_title->font()).height());

    m_toggle = new DictionaryToggle(
        true, QString(),
        [this](bool isOn) {
            // Works on a copy of the state and hands it back whole, so the coordinator learns of
            // the change through setEditor. With no editor open, the toggle does nothing.
            if (std::optional<DictionaryEditorState> editor = m_coordinator.editor()) {
                editor->isEnabled = isOn;
                m_coordinator.setEditor(std::move(editor));
            }
        },
        this);
    m_toggle->move(556, 34);

    const QFont labelFont = VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 13);
    const int labelHeight = QFontMetrics(labelFont).height();
    m_wrongLabel = new TextLabel(QString(), labelFont, VantroTheme::Palette::primaryText(), this);
    m_wrongLabel->setSingleLine(true);
    m_wrongLabel->setGeometry(32, 96, 252, labelHeight);
    m_correctLabel = new TextLabel(QString(), labelFont, VantroTheme::Palette::primaryText(), this);
    m_correctLabel->setSingleLine(true);
    m_correctLabel->setGeometry(356, 96, 252, labelHeight);

    m_wrong = new DictionaryEditorField(QStringLiteral("dictionary.editor.wrong"), this);
    m_wrong->move(32, 129);
    // Each edit goes straight to the coordinator, so its state follows the text while the user
    // types, not just on Save.
    connect(m_wrong, &DictionaryEditorField::edited, this,
        [this](const QString& value) { m_coordinator.updateEditorWrong(value); });
    m_correct = new DictionaryEditorField(QStringLiteral("dictionary.editor.correct"), this);
    m_correct->move(356, 129);
    connect(m_correct, &DictionaryEditorField::edited, this,
        [this](const QString& value) { m_coordinator.updateEditorCorrect(value); });
    // The buddy ties each label to the inner line edit, the widget that takes the focus, rather
    // than to the field around it.
    m_wrongLabel->setBuddy(m_wrong->lineEdit());
    m_correctLabel->setBuddy(m_correct->lineEdit());

    const QFont errorFont = VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 11);
    m_error = new TextLabel(QString(), errorFont, VantroTheme::Palette::dictionaryDanger(), this);
    m_error->setObjectName(QStringLiteral("dictionary.editor.error"));
    m_error->setSingleLine(true);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_error->setGeometry(32, 176, 576, QFontMetrics(errorFont).height());

    m_delete = new DictionaryActionButton(QString(), DictionaryActionButton::Style::destructive, this);
    m_delete->setObjectName(QStringLiteral("dictionary.editor.delete"));
    m_delete->move(32, 206);
    // Deleting takes two clicks on the same button. The first requests confirmation; once the
    // state has isDeleteConfirmationPresented set, the next one confirms. The flag is read from
    // the coordinator at each click, so the button itself keeps no state that could go stale.
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        const std::optional<DictionaryEditorState>& editor = m_coordinator.editor();
        if (editor && editor->isDeleteConfirmationPresented)
            m_coordinator.confirmEditorDeletion();
        else
            m_coordinator.requestEditorDeletion();
    });

    m_cancel = new DictionaryActionButton(QString(), DictionaryActionButton::Style::secondary, this);
    m_cancel->move(432, 206);
    // Clearing the editor state discards the unsaved values, as they are held nowhere else but in
    // the controls.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_coordinator.setEditor(std::nullopt); });
    m_save = new DictionaryActionButton(QString(), DictionaryActionButton::Style::primary, this);
    m_save->move(528, 206);
    connect(m_save, &QAbstractButton::clicked, this, [this] { m_coordinator.confirmEditor(); });

    setTabOrder(m_wrong->lineEdit(), m_correct->lineEdit());
    // Runs after every control exists, because it sets their texts and then calls refresh, which
    // touches nearly all of them.
    applyTexts();
}

void DictionaryEntryEditorDialog::focusWrongField()
{
    // The focus goes to the inner edit so that typing can start at once.
    m_wrong->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void DictionaryEntryEditorDialog::refresh()
{
    const std::optional<DictionaryEditorState>& editor = m_coordinator.editor();
    // Without an editor there is nothing to show, and the controls keep their last contents. This
    // also covers construction before an editor is open.
    if (!editor)
        return;
    const bool busy = m_coordinator.isBusy();
    const DictionarySettingsCopy copy { language() };
    const DictionarySettingsCopy::Editor texts = copy.editor();
    m_title->setText(editor->mode.isAdd() ? texts.addTitle : texts.editTitle);
    m_toggle->setOn(editor->isEnabled);
    // Safe to repeat after each keystroke: setValue leaves equal text alone, so the cursor stays
    // put, and a text that does differ is replaced without emitting edited.
    m_wrong->setValue(editor->wrong);
    m_correct->setValue(editor->correct);
    const auto [wrongInvalid, correctInvalid] = invalidFields(editor->validationError);
    m_wrong->setInvalid(wrongInvalid);
    m_correct->setInvalid(correctInvalid);
    m_error->setVisible(editor->validationError.has_value());
    m_error->setText(editor->validationError ? copy.validation(*editor->validationError) : QString());
    // An entry being added does not exist yet, so only edit mode offers deletion.
    m_delete->setVisible(editor->mode.isEdit());
    m_delete->setTitle(editor->isDeleteConfirmationPresented ? texts.confirmRemove : texts.remove);
    for (QWidget* control :
        std::initializer_list<QWidget*> { m_toggle, m_wrong, m_correct, m_delete, m_cancel })
        control->setEnabled(!busy);
    // Save has a stricter condition than the others. With a wrongEmpty error and no work running,
    // the fields and Cancel stay usable so the user can correct the input, but Save stays off
    // until the error is gone.
    m_save->setEnabled(!busy && !editor->validationError);
}

void DictionaryEntryEditorDialog::applyTexts()
{
    const DictionarySettingsCopy::Editor texts = DictionarySettingsCopy { language() }.editor();
    m_toggle->setLabel(texts.enable);
    m_wrongLabel->setText(texts.wrongLabel);
    m_correctLabel->setText(texts.correctLabel);
    m_wrong->setPrompt(texts.wrongPrompt);
    m_correct->setPrompt(texts.correctPrompt);
    m_cancel->setTitle(texts.cancel);
    m_save->setTitle(texts.save);
    // The title, the error and the Delete button's text depend on the editor state as well as the
    // language, so refresh sets them; without this call they would stay in the old language.
    refresh();
}

void DictionaryEntryEditorDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VantroSurfaceBackdrop::paint(painter, QRectF(rect()), cornerRadius, color(VantroTheme::Palette::raised()),
        color(VantroTheme::Palette::border()));
    ImageAsset::paintTemplate(painter, QStringLiteral("VantroDictionaryArrow"), arrowFrame,
        color(VantroTheme::Palette::secondaryText()));
}

} // namespace vantro
