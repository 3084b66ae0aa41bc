/*
 * Builds an editing sheet for one provider and keeps it in step with the coordinator, which holds
 * the values. User edits and model choices go to the coordinator, and its changed signal leads to
 * refresh(), which copies values, model name and button states back into the widgets. build() runs
 * in the constructor and fixes the fields, the height and the set of buttons, so later code finds
 * them by index. The model list exists only while it is open, and its keyboard handling goes
 * through eventFilter(). Labels, field surfaces and the test status are painted by the sheet
 * itself.
 */
#include "UI/CustomAI/CustomAIConfigurationSheet.h"

#include "CustomAI/CustomAIProviderCatalog.h"
#include "UI/Controls/CustomAIFieldSurface.h"
#include "UI/Controls/CustomAIModelOption.h"
#include "UI/Controls/CustomAIModelOptionList.h"
#include "UI/Controls/CustomAIModelPicker.h"
#include "UI/CustomAI/CustomAISettingsButton.h"
#include "UI/FittedText.h"
#include "UI/Shadow.h"
#include "UI/VantroTheme.h"

#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantro {

namespace {

constexpr int fieldHeight = CustomAIFieldSurface::fieldHeight;
constexpr int labelGap = 2;
constexpr int rowGap = 14;
// Measured from the picker's top: its 40 pixels of height and a gap of 4.
constexpr int listOffset = 44;
// The action buttons hug their titles (the room beside a title, a least width), so the test's
// status keeps room beside them in both languages; the gaps between them and their right edge.
constexpr int buttonPadding = 16;
constexpr int leastButtonWidth = 72;
constexpr int buttonGap = 12;
constexpr int enableGap = 18;
constexpr int buttonsRight = 592;
// Between the test status and the first button.
constexpr int statusClearance = 16;

QFont face(QFont::Weight weight, int size)
{
    return VantroTheme::font(VantroTheme::postScriptName(weight), size);
}

// Uses the font that paintEvent() draws the labels with, so the frames laid out in build() fit
// them.
int labelHeight()
{
    return QFontMetrics(face(QFont::Medium, 13)).height();
}

// Starts a test without waiting for it; the returned task is dropped and the coroutine carries on
// by itself. The pointer and scope are parameters, not captures, because a coroutine keeps copies
// of its parameters in its frame, while captures would vanish with the temporary lambda at the
// first suspension. The QPointer is null if the coordinator has already been destroyed.
void startTest(QPointer<CustomAISettingsCoordinator> coordinator, CustomAITestScope scope)
{
    [](QPointer<CustomAISettingsCoordinator> target, CustomAITestScope testScope) -> QCoro::Task<> {
        if (target)
            co_await target->test(testScope);
    }(std::move(coordinator), scope);
}

} // namespace

// Zero or one field gives 300, two give 380, and three or more give 460.
int CustomAIConfigurationSheet::heightForFieldCount(qsizetype fieldCount)
{
    if (fieldCount < 2)
        return 300;
    return fieldCount == 2 ? 380 : 460;
}

// The comparisons repeat the heights heightForFieldCount() returns, so the two have to change
// together: a height not listed here falls through to the y of 50 meant for 460.
QPoint CustomAIConfigurationSheet::offsetForHeight(int height)
{
    return { 50, height == 300 ? 100 : height == 380 ? 75 : 50 };
}

// Brings the speech and optimization catalog entries into one Provider shape, so the rest of the
// sheet need not tell them apart. The result is empty when no provider is being edited or the
// catalog does not know its id.
std::optional<CustomAIConfigurationSheet::Provider> CustomAIConfigurationSheet::offeredProvider(
    const CustomAISettingsCoordinator& coordinator, CustomAIServiceCategory category)
{
    if (category == CustomAIServiceCategory::asr) {
        const auto id = coordinator.editingASRProviderID();
        if (const auto provider = id ? CustomAIProviderCatalog::asrProvider(*id) : std::nullopt)
            return Provider { rawValue(provider->id), provider->zhName, provider->enName, provider->fields,
                provider->models };
        return std::nullopt;
    }
    const auto id = coordinator.editingOptimizationProviderID();
    if (const auto provider = id ? CustomAIProviderCatalog::optimizationProvider(*id) : std::nullopt)
        return Provider { rawValue(provider->id), provider->zhName, provider->enName, provider->fields,
            provider->models };
    return std::nullopt;
}

CustomAIConfigurationSheet::CustomAIConfigurationSheet(CustomAISettingsCoordinator& coordinator,
    CustomAIServiceCategory category, QWidget* parent, ProviderLookup lookup)
    : ThemedView(parent)
    , m_coordinator(coordinator)
    , m_category(category)
    , m_lookup(std::move(lookup))
    , m_copy(CustomAISettingsCopy::make(language()))
{
    setObjectName(QStringLiteral("custom-ai.sheet"));
    build();
    applyVantroShadow(this, 0.16, 32, QPointF(0, 16));
    // Connected after build(), so a change signal cannot reach refresh() before the buttons it
    // indexes exist. The sheet reads the coordinator on every paint, so the coordinator has to
    // outlive it.
    connect(
        &m_coordinator, &CustomAISettingsCoordinator::changed, this, &CustomAIConfigurationSheet::refresh);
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

// Creates the widgets from top to bottom, then fills in their texts and colours. m_fields,
// m_labelFrames and m_editors get one entry per field in the same order, and later loops rely on
// that shared index. Without a provider there are no field rows, and the sheet takes its smallest
// height.
void CustomAIConfigurationSheet::build()
{
    const std::optional<Provider> provider = editedProvider();
    m_fields = provider ? provider->fields : QList<CustomAIFieldDescriptor> {};
    const int h = heightForFieldCount(m_fields.size());
    setFixedSize(sheetWidth, h);

    // The field list: label, then its editor, one row per field; the model row last.
    const int labelH = labelHeight();
    int y = 72;
    for (const auto& field : m_fields) {
        m_labelFrames << QRect(28, y, fieldWidth, labelH);
        auto* editor = new QLineEdit(this);
        editor->setObjectName(QStringLiteral("custom-ai.field.") + rawValue(field.id));
        editor->setFont(face(QFont::Normal, 14));
        // The editor is 12 pixels narrower on each side than its field; paintEvent() widens the
        // surface by the same 12, which gives the text its inset.
        editor->setGeometry(28 + 12, y + labelH + labelGap, fieldWidth - 24, fieldHeight);
        editor->setFrame(false);
        // The sheet paints its own field surface, so the native macOS focus ring is turned off.
        editor->setAttribute(Qt::WA_MacShowFocusRect, false);
        if (field.isSecret) {
            // Masked on screen and to accessibility; a masked field copies and drags nothing
            // out, and no context menu offers to.
            editor->setEchoMode(QLineEdit::Password);
            editor->setContextMenuPolicy(Qt::NoContextMenu);
            editor->setDragEnabled(false);
            editor->setInputMethodHints(
                Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        }
        editor->setText(m_coordinator.fieldValue(field.id, m_category));
        const CustomAIFieldID id = field.id;
        // textEdited fires for the user's typing but not for setText(), so values written by
        // refresh() are not sent back to the coordinator as edits.
        connect(editor, &QLineEdit::textEdited, this,
            [this, id](const QString& value) { m_coordinator.setField(id, value, m_category); });
        m_editors << editor;
        // With a label 16 high, a row takes 16 + 2 + 40 + 14 = 72, so the second label starts at y
        // 144.
        y += labelH + labelGap + fieldHeight + rowGap;
    }
    m_modelLabelFrame = QRect(28, y, fieldWidth, labelH);
    const qsizetype modelCount = provider ? provider->models.size() : 0;
    // A single model is no choice, so the picker is then disabled and shows no chevron.
    m_picker = new CustomAIModelPicker(modelCount != 1, fieldWidth, this);
    m_picker->move(28, y + labelH + labelGap);
    connect(m_picker, &QAbstractButton::clicked, this, &CustomAIConfigurationSheet::toggleModelList);
    // The filter sees key presses before the picker handles them, which lets the arrow and choose
    // keys open the list.
    m_picker->installEventFilter(this);

    // Editing the provider the draft already uses offers Save as the primary action; another
    // provider also offers Save and Enable, which makes it the one used.
    const auto& configuration = m_coordinator.configuration();
    const bool editsSelected = m_category == CustomAIServiceCategory::asr
        ? m_coordinator.editingASRProviderID() == configuration.selectedASRProviderID
        : m_coordinator.editingOptimizationProviderID() == configuration.selectedOptimizationProviderID;
    const int buttonY = h - 66;
    // The widths given here are provisional, as are the x positions: layOutButtons() replaces both
    // once the titles are known.
    auto* test = new CustomAISettingsButton(QString(), false, 102, this);
    auto* cancel = new CustomAISettingsButton(QString(), false, 80, this);
    auto* save = new CustomAISettingsButton(QString(), editsSelected, 92, this);
    test->setObjectName(QStringLiteral("custom-ai.sheet.test"));
    cancel->setObjectName(QStringLiteral("custom-ai.sheet.cancel"));
    save->setObjectName(QStringLiteral("custom-ai.sheet.save"));
    for (auto* button : { test, cancel, save })
        button->move(button->x(), buttonY);
    const QPointer<CustomAISettingsCoordinator> target(&m_coordinator);
    connect(test, &QAbstractButton::clicked, this, [this, target] { startTest(target, scope()); });
    connect(cancel, &QAbstractButton::clicked, &m_coordinator, &CustomAISettingsCoordinator::cancelEditing);
    connect(save, &QAbstractButton::clicked, &m_coordinator, &CustomAISettingsCoordinator::finishEditing);
    // The order is fixed: test, cancel, save, and save-and-enable if present. applyTexts(),
    // refresh() and layOutButtons() address the buttons by these positions.
    m_buttons = { test, cancel, save };
    if (!editsSelected) {
        auto* enable = new CustomAISettingsButton(QString(), true, 102, this);
        enable->setObjectName(QStringLiteral("custom-ai.sheet.save-and-enable"));
        enable->move(enable->x(), buttonY);
        connect(enable, &QAbstractButton::clicked, &m_coordinator,
            &CustomAISettingsCoordinator::commitEditingAndEnable);
        m_buttons << enable;
    }
    // Has to follow the filling of m_buttons, since applyTexts() stops early while that list is
    // empty. It ends in refresh(), which also sets the test title and lays out the buttons.
    applyTexts();
    applyAppearance();
}

QString CustomAIConfigurationSheet::title() const
{
    const std::optional<Provider> provider = editedProvider();
    if (!provider)
        return {};
    return CustomAISettingsCopy::make(language()).sheetTitle(provider->zhName, provider->enName);
}

// Looks up the edited provider's stored profile in the coordinator's configuration. The result is
// empty when there is no provider or no profile for it yet.
QString CustomAIConfigurationSheet::currentModelID() const
{
    const std::optional<Provider> provider = editedProvider();
    if (!provider)
        return {};
    const auto& configuration = m_coordinator.configuration();
    if (m_category == CustomAIServiceCategory::asr) {
        const auto found = configuration.asrProfiles.find(provider->rawID);
        return found == configuration.asrProfiles.end() ? QString() : found->second.modelID;
    }
    const auto found = configuration.optimizationProfiles.find(provider->rawID);
    return found == configuration.optimizationProfiles.end() ? QString() : found->second.modelID;
}

// Translates the stored model id into a name in the current language. An id that is not among the
// provider's models gives an empty name, and the picker then shows no text.
QString CustomAIConfigurationSheet::currentModelName() const
{
    const std::optional<Provider> provider = editedProvider();
    if (!provider)
        return {};
    const QString id = currentModelID();
    for (const auto& model : provider->models)
        if (model.id == id)
            return language() == VantroLanguage::english ? model.enName : model.zhName;
    return {};
}

void CustomAIConfigurationSheet::toggleModelList()
{
    if (m_modelList)
        closeModelList();
    else
        openModelList();
}

// Deleting the list also deletes its options, so pointers taken from modelOptions() earlier must
// not be used after this. Calling it with no open list does nothing.
void CustomAIConfigurationSheet::closeModelList()
{
    delete m_modelList.data();
    m_modelList = nullptr;
}

// Builds the list anew at each opening, so the names, the language and the current mark are those
// of that moment. It is a child of the sheet and is placed just below the picker.
void CustomAIConfigurationSheet::openModelList()
{
    const std::optional<Provider> provider = editedProvider();
    if (!provider)
        return;
    auto* list = new CustomAIModelOptionList(this);
    list->setObjectName(QStringLiteral("custom-ai.model-list"));
    list->move(m_picker->x(), m_picker->y() + listOffset);
    const QString current = currentModelID();
    const bool english = language() == VantroLanguage::english;
    int y = 0;
    for (const auto& model : provider->models) {
        auto* option = new CustomAIModelOption(
            english ? model.enName : model.zhName, model.id == current, fieldWidth, list);
        option->setObjectName(QStringLiteral("custom-ai.model-option.") + model.id);
        option->move(0, y);
        y += fieldHeight;
        // Key presses on an option reach the sheet's filter first, which moves focus or chooses.
        option->installEventFilter(this);
        const QString id = model.id;
        connect(option, &QAbstractButton::clicked, this, [this, id] {
            // The choice is stored before refresh() runs, because the picker's new text is read
            // back from the configuration.
            m_coordinator.selectModel(id, m_category);
            closeModelList();
            refresh();
        });
    }
    // The height is the sum of the rows, 120 for three models, and the list derives its dividers
    // from it.
    list->setFixedSize(fieldWidth, y);
    applyVantroShadow(list, 0.14, 10, QPointF(0, 5));
    // Over the status line and the buttons.
    list->show();
    list->raise();
    m_modelList = list;
}

// Children come back in the order they were created, which is the order of the provider's models;
// the arrow keys rely on this. A closed list gives an empty result.
QList<QAbstractButton*> CustomAIConfigurationSheet::modelOptions() const
{
    return m_modelList ? m_modelList->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)
                       : QList<QAbstractButton*>();
}

// Handles key presses for the picker and for the options of an open list; returning true consumes
// the key, and false lets the widget handle it. On the picker, the choose keys or Down open the
// list and move focus into it. On an option, the arrows move focus, the choose keys pick the
// option and Escape goes back to the picker.
bool CustomAIConfigurationSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return ThemedView::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool choose = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (watched == m_picker) {
        if (key == Qt::Key_Escape && m_modelList) {
            closeModelList();
            return true;
        }
        // Keys without a meaning here go on to the picker, among them Escape when no list is open.
        if (!(choose || key == Qt::Key_Down) || !m_picker->isEnabled())
            return false;
        if (!m_modelList)
            openModelList();
        // Fetched after the list is opened, as the options do not exist before that. Focus starts
        // on the current model, or on the first one if none is current.
        const QList<QAbstractButton*> options = modelOptions();
        const auto current = std::find_if(options.begin(), options.end(),
            [](QAbstractButton* option) { return static_cast<CustomAIModelOption*>(option)->isCurrent(); });
        if (current != options.end())
            (*current)->setFocus(Qt::TabFocusReason);
        else if (!options.isEmpty())
            options.front()->setFocus(Qt::TabFocusReason);
        // Consuming the key keeps Space from also pressing the picker, whose click would toggle
        // the list shut again.
        return true;
    }
    const QList<QAbstractButton*> options = modelOptions();
    const qsizetype index = options.indexOf(static_cast<QAbstractButton*>(watched));
    // The watched object is not an option of the open list, so the base class decides.
    if (index < 0)
        return ThemedView::eventFilter(watched, event);
    switch (key) {
    case Qt::Key_Escape:
        // This deletes the very option being watched. Qt requires a filter that deletes its
        // receiver to return true, so that the event is not delivered to it afterwards.
        closeModelList();
        m_picker->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Down:
        // Focus stops at the ends instead of wrapping: with three options, Down on index 2 stays
        // on 2, and Up on 0 stays on 0.
        options[std::min(index + 1, options.size() - 1)]->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Up:
        options[std::max<qsizetype>(index - 1, 0)]->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        options[index]->click();
        // The click handler has closed the list by now, so options holds stale pointers and focus
        // goes to the picker.
        m_picker->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

// Puts the current language into the widgets; the painted labels read the language themselves in
// paintEvent().
void CustomAIConfigurationSheet::applyTexts()
{
    m_copy = CustomAISettingsCopy::make(language());
    // Before build() has made the buttons there is nothing to fill, but m_copy is already up to
    // date.
    if (m_buttons.isEmpty())
        return;
    const bool english = language() == VantroLanguage::english;
    for (qsizetype index = 0; index < m_editors.size(); ++index) {
        const QString label = english ? m_fields[index].enLabel : m_fields[index].zhLabel;
        m_editors[index]->setPlaceholderText(m_copy.fieldPlaceholder(label));
        m_editors[index]->setAccessibleName(label);
    }
    m_picker->setAccessibleName(m_copy.model);
    m_buttons[1]->setText(m_copy.cancel);
    m_buttons[1]->setAccessibleName(m_copy.cancel);
    m_buttons[2]->setText(m_copy.save);
    m_buttons[2]->setAccessibleName(m_copy.save);
    // The fourth button exists only when the sheet opened on a provider other than the selected
    // one.
    if (m_buttons.size() > 3) {
        m_buttons[3]->setText(m_copy.saveAndEnable);
        m_buttons[3]->setAccessibleName(m_copy.saveAndEnable);
    }
    // The options carry names in the language they were opened in.
    if (m_modelList) {
        closeModelList();
        openModelList();
    }
    // New titles have new widths, and refresh() lays the buttons out again after setting the test
    // title and the model name.
    refresh();
}

// The editors take their colours from palettes, which hold resolved values and so have to be set
// again when the scheme changes. Their base is transparent to let the surface painted by the sheet
// show through.
void CustomAIConfigurationSheet::applyAppearance()
{
    for (auto* editor : std::as_const(m_editors)) {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, color(VantroTheme::Palette::primaryText()));
        palette.setColor(QPalette::PlaceholderText, color(VantroTheme::Palette::tertiaryText()));
        editor->setPalette(palette);
    }
}

QString CustomAIConfigurationSheet::statusText() const
{
    switch (testStatus()) {
    case CustomAITestStatus::idle:
        return m_copy.notTested;
    case CustomAITestStatus::running:
        return m_copy.testing;
    case CustomAITestStatus::passed:
        return m_copy.testPassed;
    case CustomAITestStatus::failed:
        // A failure with a known category gets its specific message, otherwise the general one.
        if (const auto category = m_coordinator.testFailureCategory(scope()))
            return m_copy.testFailure(*category);
        return m_copy.testFailed;
    }
    return {};
}

// Copies the coordinator's state into the widgets, and can be called at any time after build().
void CustomAIConfigurationSheet::refresh()
{
    for (qsizetype index = 0; index < m_editors.size(); ++index) {
        const QString value = m_coordinator.fieldValue(m_fields[index].id, m_category);
        // setText() moves the cursor to the end and clears the undo history, so an editor that
        // already holds the value is left alone. Otherwise typing in the middle of a field could
        // throw the cursor to its end.
        if (m_editors[index]->text() != value)
            m_editors[index]->setText(value);
    }
    m_picker->setText(currentModelName());
    const bool disabled = m_coordinator.actionsDisabled();
    for (auto* button : std::as_const(m_buttons))
        button->setEnabled(!disabled);
    const QString testTitle
        = testStatus() == CustomAITestStatus::running ? m_copy.testing : m_copy.testConfiguration;
    m_buttons[0]->setText(testTitle);
    m_buttons[0]->setAccessibleName(testTitle);
    // Comes after the test title is set, because that title changes with the status and the button
    // widths depend on it.
    layOutButtons();
    update();
}

void CustomAIConfigurationSheet::layOutButtons()
{
    // From the right edge leftwards, each wide enough for its title on one line; the primary
    // Save and Enable keeps a wider gap before it.
    int right = buttonsRight;
    for (qsizetype index = m_buttons.size() - 1; index >= 0; --index) {
        CustomAISettingsButton* button = m_buttons[index];
        // A title 40.3 wide gives 41 + 32 = 73, while one of 30 would give 62 and is raised to the
        // least width of 72.
        const int width
            = std::max(leastButtonWidth, static_cast<int>(std::ceil(button->titleWidth())) + 2 * buttonPadding);
        button->setFixedWidth(width);
        button->move(right - width, button->y());
        // Index 3 is save-and-enable. If it is 100 wide it starts at x 492, and save then ends at
        // 592 - 118 = 474; without it, save itself ends at 592.
        right -= width + (index == 3 ? enableGap : buttonGap);
    }
}

// The frame depends on where layOutButtons() put the test button: at x 250 it runs from 46 to 234,
// 188 wide. A button too far left gives a width of 0, not a negative one.
QRectF CustomAIConfigurationSheet::statusFrame() const
{
    // Beside the dot, clear of the first button; two lines at most, centred on the buttons.
    const int left = 46;
    if (m_buttons.isEmpty())
        return {};
    const int right = m_buttons.front()->x() - statusClearance;
    return QRectF(left, m_buttons.front()->y(), std::max(0, right - left), m_buttons.front()->height());
}

void CustomAIConfigurationSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = CustomAIFieldSurface::roundedFrame(rect(), 16);
    painter.fillPath(shape, color(VantroTheme::Palette::raised()));
    painter.setPen(QPen(color(VantroTheme::Palette::border()), 1));
    painter.drawPath(shape);

    painter.setPen(color(VantroTheme::Palette::primaryText()));
    painter.setFont(face(QFont::Bold, 23));
    // drawText() with a point takes the baseline, so adding the ascent puts the top of the title's
    // line at y 20.
    painter.drawText(QPointF(28, 20 + painter.fontMetrics().ascent()), title());

    const bool english = language() == VantroLanguage::english;
    painter.setFont(face(QFont::Medium, 13));
    for (qsizetype index = 0; index < m_fields.size(); ++index)
        painter.drawText(m_labelFrames[index], Qt::AlignLeft | Qt::AlignVCenter,
            english ? m_fields[index].enLabel : m_fields[index].zhLabel);
    painter.drawText(m_modelLabelFrame, Qt::AlignLeft | Qt::AlignVCenter, m_copy.model);
    // The surfaces are painted on the sheet behind the transparent editors, widened by the 12
    // pixels build() took off each side.
    for (auto* editor : std::as_const(m_editors))
        CustomAIFieldSurface::paint(
            painter, QRectF(editor->geometry()).adjusted(-12, 0, 12, 0), colorScheme());

    const auto status = testStatus();
    const QColor statusColour = color(status == CustomAITestStatus::passed ? VantroTheme::Palette::success()
            : status == CustomAITestStatus::failed                         ? VantroTheme::Palette::error()
                                                   : VantroTheme::Palette::secondaryText());
    const QRectF frame = statusFrame();
    const FittedText shown = FittedText::fit(statusText(), face(QFont::Normal, 12), frame.width(), 2, 0.9);
    const QFontMetricsF metrics(shown.font);
    const qreal textHeight = metrics.height() * static_cast<qreal>(shown.lines.size());
    // The lines are centred as a block on the buttons: two lines of height 15 around a centre of
    // 250 start at 235.
    const qreal top = frame.center().y() - textHeight / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusColour);
    // The 8-pixel dot is centred on the first line, not on the block: in that example it spans y
    // 238.5 to 246.5.
    painter.drawEllipse(QRectF(28, top + metrics.height() / 2 - 4, 8, 8));
    painter.setPen(statusColour);
    painter.setFont(shown.font);
    // Each line is drawn at its own baseline, one line height below the last, so no line spacing
    // beyond the font's height is added.
    for (qsizetype line = 0; line < shown.lines.size(); ++line)
        painter.drawText(QPointF(frame.left(), top + metrics.height() * static_cast<qreal>(line) + metrics.ascent()),
            shown.lines[line]);
}

} // namespace vantro
