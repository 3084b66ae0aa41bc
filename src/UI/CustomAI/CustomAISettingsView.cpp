/*
 * Lays out the custom-provider page at fixed coordinates and mirrors the coordinator's state into
 * it. Clicks go to the coordinator and change no widget directly; its changed signal then leads to
 * refresh, which re-reads the state and updates the switch, cards, buttons, loading veil, sheet
 * and alert. A language change takes the same path through applyTexts. Headings, dividers and the
 * footer status aren't widgets but are painted in paintEvent, which is why refresh ends with a
 * repaint.
 */
#include "UI/CustomAI/CustomAISettingsView.h"

#include "CustomAI/CustomAIProviderCatalog.h"
#include "UI/Controls/CustomAIAlertCard.h"
#include "UI/Controls/CustomAIEnableSwitch.h"
#include "UI/Controls/CustomAIProviderCard.h"
#include "UI/Controls/DimmingLayer.h"
#include "UI/VantroWindowBackdrop.h"
#include "UI/CustomAI/CustomAIConfigurationSheet.h"
#include "UI/CustomAI/CustomAISettingsButton.h"
#include "UI/CustomAI/CustomAISettingsPresentation.h"
#include "UI/CustomAI/CustomAITextRuns.h"
#include "UI/Dictionary/DictionaryBusyIndicator.h"
#include "UI/FittedText.h"
#include "UI/ImageAsset.h"
#include "UI/Shadow.h"
#include "UI/VantroTheme.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

QFont face(QFont::Weight weight, int size)
{
    return VantroTheme::font(VantroTheme::postScriptName(weight), size);
}

// Starts a coordinator coroutine from a click handler that can't await it. Both values are passed
// as parameters, not captured, because parameters are copied into the coroutine frame and live
// until it ends, while a lambda's captures would die with the temporary lambda at the first
// suspension. A coordinator already destroyed at the start makes the call do nothing.
void fireAndForget(QPointer<CustomAISettingsCoordinator> coordinator,
    std::function<QCoro::Task<>(CustomAISettingsCoordinator&)> action)
{
    [](QPointer<CustomAISettingsCoordinator> target,
        std::function<QCoro::Task<>(CustomAISettingsCoordinator&)> run) -> QCoro::Task<> {
        if (target)
            co_await run(*target);
    }(std::move(coordinator), std::move(action));
}

} // namespace

CustomAISettingsView::CustomAISettingsView(CustomAISettingsCoordinator& coordinator, QWidget* parent)
    : ThemedView(parent)
    , m_coordinator(coordinator)
    , m_copy(CustomAISettingsCopy::make(language()))
{
    setFixedSize(pageSize);
    setObjectName(QStringLiteral("custom-ai.window"));

    auto* toggle = new CustomAIEnableSwitch(this);
    toggle->move(628, 60);
    // The new value is the opposite of the stored setting, not of what the switch shows; the
    // switch is redrawn when refresh copies the setting back.
    connect(toggle, &QAbstractButton::clicked, this,
        [this] { m_coordinator.setEnabled(!m_coordinator.configuration().isEnabled); });
    m_switch = toggle;

    const auto& asr = CustomAIProviderCatalog::asr();
    for (qsizetype index = 0; index < asr.size(); ++index) {
        auto* card = new CustomAIProviderCard(rawValue(asr[index].id), this);
        // Three cards to a row, filled left to right: index 4 is column 1, row 1 and lands at x
        // 258, y 216.
        card->move(40 + 218 * static_cast<int>(index % 3), 146 + 70 * static_cast<int>(index / 3));
        const auto id = asr[index].id;
        connect(
            card, &QAbstractButton::clicked, this, [this, id] { m_coordinator.beginEditingASRProvider(id); });
        m_asrCards << card;
    }
    const auto& optimization = CustomAIProviderCatalog::optimization();
    for (qsizetype index = 0; index < optimization.size(); ++index) {
        auto* card = new CustomAIProviderCard(rawValue(optimization[index].id), this);
        // The same three-column grid as above, starting at y 340, so index 2 sits at x 476 in the
        // first row.
        card->move(40 + 218 * static_cast<int>(index % 3), 340 + 70 * static_cast<int>(index / 3));
        const auto id = optimization[index].id;
        connect(card, &QAbstractButton::clicked, this,
            [this, id] { m_coordinator.beginEditingOptimizationProvider(id); });
        m_optimizationCards << card;
    }

    // The handlers below hold this guarded pointer by value, which becomes null once the
    // coordinator is destroyed.
    QPointer<CustomAISettingsCoordinator> target(&m_coordinator);
    m_test = new CustomAISettingsButton(m_copy.test, false, 88, this);
    m_test->move(400, 498);
    connect(m_test, &QAbstractButton::clicked, this, [target] {
        fireAndForget(target, [](CustomAISettingsCoordinator& c) { return c.test(CustomAITestScope::all); });
    });
    m_cancel = new CustomAISettingsButton(m_copy.cancel, false, 88, this);
    m_cancel->move(496, 498);
    connect(m_cancel, &QAbstractButton::clicked, &m_coordinator, &CustomAISettingsCoordinator::requestClose);
    m_save = new CustomAISettingsButton(m_copy.save, true, 88, this);
    m_save->move(592, 498);
    // save() yields a result that isn't used here, so a small coroutine awaits and drops it to get
    // the plain task fireAndForget takes; test() can be handed over directly.
    connect(m_save, &QAbstractButton::clicked, this, [target] {
        fireAndForget(
            target, [](CustomAISettingsCoordinator& c) -> QCoro::Task<> { (void)co_await c.save(); });
    });

    // The layers are created after the controls because later siblings are stacked on top in Qt.
    // The veil's colour is left unset here, as it depends on the theme and refresh fills it in.
    m_veil = new DimmingLayer(QColor(), pageSize, this);
    auto* spinner = new DictionaryBusyIndicator(m_veil);
    spinner->setObjectName(QStringLiteral("custom-ai.loading"));
    spinner->move(346, 264);
    m_sheetLayer = new DimmingLayer(QColor(0, 0, 0, 71), pageSize, this);
    m_alertLayer = new DimmingLayer(QColor(0, 0, 0, 71), pageSize, this);

    connect(&m_coordinator, &CustomAISettingsCoordinator::changed, this, &CustomAISettingsView::refresh);
    // Must come last: it fills in the texts and runs the first refresh, which touches the switch,
    // the cards, the buttons and the three layers.
    applyTexts();
}

bool CustomAISettingsView::isLoadingVeilShown() const
{
    // isHidden reports the veil's own setting, whereas isVisible would also be false whenever the
    // page itself isn't on screen.
    return !m_veil->isHidden();
}

QString CustomAISettingsView::footerStatusText() const
{
    // A running or finished full test outranks the configuration; the idle case alone falls
    // through to the switch and the chosen providers.
    switch (m_coordinator.testStatus(CustomAITestScope::all)) {
    case CustomAITestStatus::passed:
        return m_copy.allTestsPassed;
    case CustomAITestStatus::failed:
        return m_copy.allTestsFailed;
    case CustomAITestStatus::running:
        return m_copy.testing;
    case CustomAITestStatus::idle:
        break;
    }
    const auto& configuration = m_coordinator.configuration();
    if (!configuration.isEnabled)
        return m_copy.cloudStatus;
    const bool english = language() == VantroLanguage::english;
    std::optional<QString> asrName;
    std::optional<QString> optimizationName;
    // An identifier that the catalog doesn't know leaves the name empty, and selectionStatus then
    // treats that category as having no choice.
    if (const auto id = configuration.selectedASRProviderID)
        if (const auto provider = CustomAIProviderCatalog::asrProvider(*id))
            asrName = english ? provider->enName : provider->zhName;
    if (const auto id = configuration.selectedOptimizationProviderID)
        if (const auto provider = CustomAIProviderCatalog::optimizationProvider(*id))
            optimizationName = english ? provider->enName : provider->zhName;
    return selectionStatus(m_copy, asrName, optimizationName);
}

QString CustomAISettingsView::selectionStatus(const CustomAISettingsCopy& copy,
    const std::optional<QString>& asrName, const std::optional<QString>& optimizationName)
{
    // With one name given, the result is the prefix and that name without a separator; an empty
    // name counts the same as a missing one.
    const QString names = CustomAISettingsPresentation::selectedProviderNames(asrName, optimizationName);
    // "Selected: " with nothing after it reads like a fault; say that nothing is chosen instead.
    return names.isEmpty() ? copy.noneSelected : copy.selectedPrefix + names;
}

void CustomAISettingsView::applyTexts()
{
    m_copy = CustomAISettingsCopy::make(language());
    // Without the buttons there is nothing to relabel yet, so just the copy is renewed. The test
    // button's title is left to refresh, since it also depends on whether a test is running.
    if (!m_test)
        return;
    m_cancel->setText(m_copy.cancel);
    m_cancel->setAccessibleName(m_copy.cancel);
    m_save->setText(m_copy.save);
    m_save->setAccessibleName(m_copy.save);
    m_test->setAccessibleDescription(m_copy.testDescription);
    // The alert card gets its texts when it is built. Forgetting which alert is shown makes
    // rebuildAlert see a difference and build an open alert again in the new language.
    m_shownAlert.reset();
    refresh();
}

// Safe to repeat at any time, as it derives the widgets' state from the coordinator and keeps the
// sheet and alert card when they still fit. The three layers are raised in a fixed order, veil,
// sheet, alert, so a later one covers an earlier one.
void CustomAISettingsView::refresh()
{
    const auto& configuration = m_coordinator.configuration();
    const bool disabled = m_coordinator.actionsDisabled();
    const bool english = language() == VantroLanguage::english;
    auto* toggle = static_cast<CustomAIEnableSwitch*>(m_switch);
    toggle->on = configuration.isEnabled;
    // The switch doesn't depend on isEnabled, unlike the cards, or custom AI could not be turned
    // on again; it does need the settings to have loaded.
    toggle->setEnabled(!disabled && m_coordinator.loadState() == CustomAISettingsLoadState::ready);
    toggle->update();

    const auto updateCard = [&](QAbstractButton* button, const QString& name,
                                const std::optional<QString>& modelName, bool configured, bool selected) {
        auto* card = static_cast<CustomAIProviderCard*>(button);
        card->name = name;
        card->configured = configured;
        card->status = configured ? modelName.value_or(QString()) + QStringLiteral(" · ") + m_copy.configured
                                  : m_copy.clickToConfigure;
        card->selected = selected;
        card->active = configuration.isEnabled;
        // A provider stays selected while custom AI is off, but its card is highlighted only when
        // the selection is in effect.
        card->setHighlighted(selected && configuration.isEnabled);
        card->setEnabled(configuration.isEnabled && !disabled);
        card->setAccessibleName(name);
        card->setAccessibleDescription(card->status);
        card->update();
    };
    // Finds the card name of the model saved in a provider's profile. There is none if the
    // provider has no profile or if the saved model is not among those the catalog lists for it.
    const auto modelName = [&](const auto& provider, const auto& profiles) -> std::optional<QString> {
        const auto profile = profiles.find(rawValue(provider.id));
        if (profile == profiles.end())
            return std::nullopt;
        for (const auto& model : provider.models)
            if (model.id == profile->second.modelID)
                return model.cardName(language());
        return std::nullopt;
    };
    const auto& asr = CustomAIProviderCatalog::asr();
    for (qsizetype index = 0; index < asr.size(); ++index)
        updateCard(m_asrCards[index], english ? asr[index].enName : asr[index].zhName,
            modelName(asr[index], configuration.asrProfiles),
            m_coordinator.isASRProviderConfigured(asr[index].id),
            configuration.selectedASRProviderID == asr[index].id);
    const auto& optimization = CustomAIProviderCatalog::optimization();
    for (qsizetype index = 0; index < optimization.size(); ++index)
        updateCard(m_optimizationCards[index],
            english ? optimization[index].enName : optimization[index].zhName,
            modelName(optimization[index], configuration.optimizationProfiles),
            m_coordinator.isOptimizationProviderConfigured(optimization[index].id),
            configuration.selectedOptimizationProviderID == optimization[index].id);

    m_test->setText(m_coordinator.testStatus(CustomAITestScope::all) == CustomAITestStatus::running
            ? m_copy.testing
            : m_copy.test);
    m_test->setAccessibleName(m_test->text());
    m_test->setEnabled(configuration.isEnabled && !disabled);
    m_cancel->setEnabled(!disabled);
    // Saving needs unsaved changes but not isEnabled, so the button can be used while custom AI is
    // switched off.
    m_save->setEnabled(m_coordinator.hasUnsavedChanges() && !disabled);

    auto* veil = static_cast<DimmingLayer*>(m_veil);
    // The canvas colour is resolved on each refresh so the veil follows the theme; at 0.82 opacity
    // the page still shows faintly through.
    QColor canvas = color(VantroTheme::Palette::canvas());
    canvas.setAlphaF(0.82);
    veil->setColour(canvas);
    veil->setVisible(m_coordinator.loadState() == CustomAISettingsLoadState::loading);
    veil->raise();
    rebuildSheet();
    rebuildAlert();
    update();
}

void CustomAISettingsView::rebuildSheet()
{
    const auto category = m_coordinator.editingCategory();
    // The sheet is kept while the same category is being edited. Rebuilding it on each change
    // signal would destroy the text field the user is typing in, along with its focus and cursor.
    const bool sameProvider = m_sheet && category == m_sheetCategory;
    if (!sameProvider) {
        delete m_sheet;
        m_sheetCategory = category;
        if (category) {
            m_sheet = new CustomAIConfigurationSheet(m_coordinator, *category, m_sheetLayer);
            // The position follows from the height, so the sheet has to be constructed before it
            // can be placed.
            m_sheet->move(CustomAIConfigurationSheet::offsetForHeight(m_sheet->height()));
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            m_sheet->show();
        }
    }
    m_sheetLayer->setVisible(category.has_value());
    m_sheetLayer->raise();
}

void CustomAISettingsView::rebuildAlert()
{
    const auto alert = m_coordinator.alert();
    // An unchanged alert keeps its card, so unrelated change signals don't replace the buttons.
    // With no alert and no card this branch runs on each refresh, but it merely resets empty
    // state.
    if (alert != m_shownAlert || !m_alertCard) {
        delete m_alertCard;
        m_alertCard = nullptr;
        // The buttons are children of the card and are deleted with it, so the list must not keep
        // their pointers.
        m_alertButtons.clear();
        m_shownAlert = alert;
        if (alert) {
            QString title;
            QString body;
            switch (*alert) {
            case CustomAISettingsAlert::unsavedChanges:
                title = m_copy.unsavedTitle, body = m_copy.unsavedBody;
                break;
            case CustomAISettingsAlert::invalidConfiguration:
                title = m_copy.invalidTitle, body = m_copy.invalidBody;
                break;
            case CustomAISettingsAlert::unavailableProvider:
                title = m_copy.unavailableTitle, body = m_copy.unavailableBody;
                break;
            case CustomAISettingsAlert::loadFailed:
                title = m_copy.loadFailedTitle, body = m_copy.loadFailedBody;
                break;
            case CustomAISettingsAlert::saveFailed:
                title = m_copy.saveFailedTitle, body = m_copy.saveFailedBody;
                break;
            }
            m_alertCard = new CustomAIAlertCard(title, body, m_alertLayer);
            QPointer<CustomAISettingsCoordinator> target(&m_coordinator);
            // Unsaved changes offer three choices; the other alerts have just one button, which
            // dismisses them. The slots at 27, 173 and 319 are 132 wide with gaps of 14. A lone
            // button takes the right-hand slot and the primary style, which otherwise belong to
            // Save.
            const bool unsaved = *alert == CustomAISettingsAlert::unsavedChanges;
            auto* keep = new CustomAISettingsButton(m_copy.continueEditing, !unsaved, 132, m_alertCard);
            keep->move(unsaved ? 27 : 319, 167);
            connect(
                keep, &QAbstractButton::clicked, &m_coordinator, &CustomAISettingsCoordinator::dismissAlert);
            m_alertButtons << keep;
            if (unsaved) {
                auto* discard = new CustomAISettingsButton(m_copy.discard, false, 132, m_alertCard);
                discard->move(173, 167);
                connect(discard, &QAbstractButton::clicked, &m_coordinator,
                    &CustomAISettingsCoordinator::discardAndClose);
                auto* save = new CustomAISettingsButton(m_copy.save, true, 132, m_alertCard);
                save->move(319, 167);
                connect(save, &QAbstractButton::clicked, this, [target] {
                    fireAndForget(target,
                        [](CustomAISettingsCoordinator& c) -> QCoro::Task<> { (void)co_await c.save(); });
                });
                m_alertButtons << discard << save;
            }
            m_alertCard->show();
        }
    }
    m_alertLayer->setVisible(alert.has_value());
    // Raised after the sheet's layer, because an alert can appear while a sheet is open and has to
    // cover it.
    m_alertLayer->raise();
}

void CustomAISettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded only where the page is the window's own edge; inside the window manager's frame
    // it fills the window, corners included.
    if (!VantroWindowBackdrop::isFramedByWindowManager(this)) {
        QPainterPath page;
        page.addRoundedRect(QRectF(rect()), 16, 16);
        painter.setClipPath(page);
    }
    painter.fillRect(rect(), color(VantroTheme::Palette::canvas()));
    const bool english = language() == VantroLanguage::english;

    painter.setPen(color(VantroTheme::Palette::primaryText()));
    painter.setFont(face(QFont::Medium, 17));
    // drawText places the baseline, so adding the ascent makes 61 the top of the text; the other
    // point-based texts here do the same.
    painter.drawText(QPointF(40, 61 + QFontMetricsF(painter.font()).ascent()), m_copy.title);
    painter.setPen(color(VantroTheme::Palette::secondaryText()));
    painter.setFont(face(QFont::Normal, 12));
    // The description shares the title's line, so its start is set per language instead of being
    // measured.
    painter.drawText(
        QPointF(english ? 204 : 139, 66 + QFontMetricsF(painter.font()).ascent()), m_copy.description);

    QColor divider = color(VantroTheme::Palette::border());
    // Scaling the alpha instead of replacing it keeps any transparency the theme colour has: 1.0
    // becomes 0.42 and 0.5 becomes 0.21.
    divider.setAlphaF(divider.alphaF() * 0.42);
    for (const auto& [title, y] :
        { std::pair(m_copy.asrTitle, 110), std::pair(m_copy.optimizationTitle, 304) }) {
        painter.setPen(color(VantroTheme::Palette::primaryText()));
        painter.setFont(face(QFont::Medium, 13));
        painter.drawText(QPointF(40, y + QFontMetricsF(painter.font()).ascent()), title);
        // The divider starts further right in English but ends at 680 either way: 174 + 506 and
        // 132 + 548.
        painter.fillRect(QRectF(english ? 174 : 132, y + 10, english ? 506 : 548, 1), divider);
    }

    const auto& configuration = m_coordinator.configuration();
    painter.setPen(Qt::NoPen);
    // The dot shows just whether custom AI is on, while the text beside it also takes the test
    // outcome: after a failed test with custom AI on, the dot is in the accent colour and the text
    // in the error colour.
    painter.setBrush(color(configuration.isEnabled ? VantroTheme::Palette::warmAccent()
                                                   : VantroTheme::Palette::secondaryText()));
    // The offset of 17 centres the 8-high dot in the 42-high footer row, level with the buttons.
    painter.drawEllipse(QRectF(40, 498 + 17, 8, 8));
    painter.setPen(color(CustomAISettingsPresentation::footerStatusColor(
        m_coordinator.testStatus(CustomAITestScope::all), configuration.isEnabled)));
    painter.setFont(face(QFont::Normal, 12));
    // The text box ends at 392, which leaves 8 before the test button at 400.
    painter.drawText(QRectF(58, 498, 334, 42), Qt::AlignVCenter | Qt::AlignLeft, footerStatusText());
}

} // namespace vantro
