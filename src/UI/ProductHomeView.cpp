/*
 * Builds the home screen from fixed coordinates and keeps it in step with a presentation value.
 * The constructor creates the lasting widgets, then applyPresentation fills in the state and
 * applyTexts the wording that depends on the language; both need those widgets to exist and both
 * call rebuildSetupRows. The status label, the keycap and the setup rows are replaced rather than
 * edited, so a pointer taken from their accessors can go stale after a change of presentation or
 * language. Clicks leave through m_actions, and their outcome returns through setPresentation.
 */
#include "UI/ProductHomeView.h"

#include "Product/ProductPresentation.h"
#include "Support/Spawn.h"
#include "UI/FittedText.h"
#include "UI/ImageAsset.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroHeaderBrandLockup.h"
#include "UI/VantroLargeKeycap.h"
#include "UI/VantroModePicker.h"
#include "UI/VantroStatusLabel.h"
#include "UI/VantroStatusSettingsMenu.h"
#include "UI/VantroTheme.h"
#include "UI/VantroWindowBackdrop.h"

#include <QPainter>
#include <cmath>

namespace vantro {

namespace {

constexpr QPoint statusOrigin { 59, 138 };
constexpr QPoint keycapOrigin { 59, 302 };
// The setup rows cover the area where the keycap stands, so the two must not be visible together;
// applyPresentation switches them on readiness.
constexpr QPoint setupRowsOrigin { 59, 280 };
constexpr QRect headlineFrame { 59, 169, 400, 50 };
constexpr QRect instructionFrame { 59, 222, 400, 44 };
// The note and the footer start at the same point for the same reason: one belongs to the ready
// state, the other to the setup state.
constexpr QRect noteFrame { 59, 498, 400, 16 };
constexpr QRect footerFrame { 59, 498, 420, 36 };
// Low enough that the English headline fits one line in the interface font, whose Latin runs wide.
constexpr qreal headlineMinimumScale = 0.6;
// rowSpacing and rowInnerSpacing are vertical gaps, between rows and between a row's two lines;
// titleSpacing and actionSpacing are horizontal ones.
constexpr int rowSpacing = 28;
constexpr int rowInnerSpacing = 10;
constexpr int titleSpacing = 9;
constexpr int actionSpacing = 18;
constexpr int symbolSide = 16;

// The platform's standard orange, as the setup rows' warning symbol.
const ThemeColor& systemOrange()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const ThemeColor orange
        = ThemeColor::adaptive(QColor::fromRgb(255, 149, 0), QColor::fromRgb(255, 159, 10));
    return orange;
}

// A template symbol in a fixed colour.
class SymbolView final : public ThemedView {
public:
    SymbolView(QString asset, ThemeColor colour, QWidget* parent)
        : ThemedView(parent)
        , m_asset(std::move(asset))
        , m_colour(std::move(colour))
    {
        // Mouse events go to the widget underneath, as if the symbol were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The themed colour is resolved at each paint, not stored as a plain colour.
        ImageAsset::paintTemplate(painter, m_asset, rect(), color(m_colour));
    }

private:
    QString m_asset;
    ThemeColor m_colour;
};

// Stands where the billing usage summary goes until that surface is supplied.
class UsageSummaryPlaceholder final : public QWidget {
public:
    explicit UsageSummaryPlaceholder(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("billing.usage-summary.placeholder"));
        setFixedSize(150, 120);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

// Rounds the advance up to whole pixels, 83.2 to 84, because rounding down could cut off the end
// of the text.
int ceilWidth(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace

ProductHomeView::ProductHomeView(HomePresentation presentation, QString accountLabel, Actions actions,
    std::unique_ptr<QWidget> usageSummary, QWidget* parent)
    : ThemedView(parent)
    , m_presentation(std::move(presentation))
    , m_accountLabel(std::move(accountLabel))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("home.screen"));
    setFixedSize(canvasSize);

    buildHeader();
    buildGuidance();
    buildSetupFooter();
    buildSettingsMenu();
    placeUsageSummary(std::move(usageSummary));

    // All builders must have run by now: the rebuild methods stack their new widgets under the
    // headline, the mode picker and the settings menu, and fail on null pointers otherwise.
    applyPresentation();
    applyTexts();
}

// The backdrop, the language toggle, the brand lockup and the account's sign-out control.
void ProductHomeView::buildHeader()
{
    // Created first, so it lies beneath every sibling made later.
    new VantroWindowBackdrop(this);

    m_language = new SymbolTextButton(
        { QStringLiteral("VantroHeaderGlobe"), QSizeF(18, 18), VantroTheme::caption(),
            VantroTheme::Palette::secondaryText(), std::nullopt, 4, true, Qt::AlignRight },
        QSize(63, 20), this);
    m_language->setObjectName(QStringLiteral("home.language"));
    m_language->move(634, 16);
    connect(m_language, &QAbstractButton::clicked, this, [this] {
        // Any closure in Actions may be left empty, and calling an empty std::function throws,
        // hence the test before each call.
        if (m_actions.toggleLanguage)
            m_actions.toggleLanguage();
    });

    auto* lockup = new VantroHeaderBrandLockup(this);
    lockup->move(59, 61);

    m_account = new SymbolTextButton({ QStringLiteral("VantroHeaderLogout"), QSizeF(14, 14),
                                         VantroTheme::caption(), VantroTheme::Palette::secondaryText(),
                                         VantroTheme::Palette::warmAccent(), 8, false, Qt::AlignRight },
        QSize(150, 20), this);
    m_account->setObjectName(QStringLiteral("home.logout"));
    m_account->move(509, 79);
    // Each click starts its own sign-out; the control is never disabled meanwhile.
    connect(m_account, &QAbstractButton::clicked, this, [this] {
        // The closure is copied into the lambda, which therefore holds no pointer to this view.
        // The stop token is ignored.
        if (m_actions.logout)
            spawn([logout = m_actions.logout](std::stop_token) { return logout(); });
    });
}

// The headline, the instruction, the mode picker and its note.
void ProductHomeView::buildGuidance()
{
    m_headline = new TextLabel(QString(), VantroTheme::headline(), VantroTheme::Palette::primaryText(), this);
    m_headline->setObjectName(QStringLiteral("home.headline"));
    m_headline->setSingleLine(true);
    m_headline->setHeading(true);
    m_headline->setGeometry(headlineFrame);

    m_instruction
        = new TextLabel(QString(), VantroTheme::body(), VantroTheme::Palette::secondaryText(), this);
    m_instruction->setObjectName(QStringLiteral("home.instruction"));
    m_instruction->setGeometry(instructionFrame);
    m_instruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The first closure hands the picker the mode from m_presentation whenever it asks, so the
    // picker needs no copy that could drift from it.
    m_modePicker = new VantroModePicker(
        { [this] { return m_presentation.selectedMode; },
            [](DictationMode) {
                // Nothing is stored here: the presentation that comes back holds the mode in force.
            } },
        [this](DictationMode mode) {
            if (m_actions.setMode)
                m_actions.setMode(mode);
            // Puts the picker back on the mode in force. This cannot be left to setPresentation:
            // after a refused change the presentation is equal to the old one, and setPresentation
            // returns before refreshing anything.
            m_modePicker->refresh();
        },
        this);
    m_modePicker->move(59, 436);

    m_modeNote
        = new TextLabel(QString(), VantroTheme::compactCaption(), VantroTheme::Palette::tertiaryText(), this);
    m_modeNote->setObjectName(QStringLiteral("home.mode-note"));
    m_modeNote->setSingleLine(true);
    m_modeNote->setGeometry(noteFrame);
}

// The line under the setup rows with its link to the permission repair.
void ProductHomeView::buildSetupFooter()
{
    // The three footer parts are children of one container, so a single setVisible switches them
    // together. Their positions depend on the wording and are set in applyTexts.
    m_setupFooter = new QWidget(this);
    m_setupFooter->setObjectName(QStringLiteral("home.setup-footer"));
    m_setupFooter->setGeometry(footerFrame);
    m_footerLeadIn = new TextLabel(
        QString(), VantroTheme::compactCaption(), VantroTheme::Palette::tertiaryText(), m_setupFooter);
    m_footerLeadIn->setSingleLine(true);
    m_footerLink
        = new LinkButton(VantroTheme::compactCaption(), VantroTheme::Palette::blueLink(), m_setupFooter);
    m_footerLink->setObjectName(QStringLiteral("home.setup-footer.check"));
    connect(m_footerLink, &QAbstractButton::clicked, this, [this] {
        if (m_actions.repairPermissions)
            m_actions.repairPermissions();
    });
    m_footerClosing = new TextLabel(
        QString(), VantroTheme::compactCaption(), VantroTheme::Palette::tertiaryText(), m_setupFooter);
    m_footerClosing->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ProductHomeView::buildSettingsMenu()
{
    // The closures are matched by position: custom AI settings, shortcut editor, dictionary, about
    // document. Each looks into m_actions at the time of the click.
    m_settingsMenu
        = new VantroStatusSettingsMenu({ [this] {
                                            if (m_actions.showCustomAISettings)
                                                m_actions.showCustomAISettings();
                                        },
                                           [this] {
                                               if (m_actions.showShortcutEditor)
                                                   m_actions.showShortcutEditor();
                                           },
                                           [this] {
                                               if (m_actions.showDictionary)
                                                   m_actions.showDictionary();
                                           },
                                           [this] {
                                               if (m_actions.showDocument)
                                                   m_actions.showDocument(VantroTextDocumentKind::about);
                                           } },
            this);
    m_settingsMenu->move(509, 189);
}

// The billing usage summary when one is supplied, a placeholder of its size otherwise.
void ProductHomeView::placeUsageSummary(std::unique_ptr<QWidget> usageSummary)
{
    if (usageSummary) {
        // Ownership passes from the unique_ptr to the Qt parent, which deletes the widget along
        // with this view.
        m_usageSummary = usageSummary.release();
        m_usageSummary->setParent(this);
    } else {
        m_usageSummary = new UsageSummaryPlaceholder(this);
    }
    m_usageSummary->move(509, 382);
    // Changing a widget's parent hides it, so a supplied summary needs an explicit show.
    m_usageSummary->show();
}

bool ProductHomeView::isReady(const HomePresentation& presentation)
{
    return std::ranges::all_of(presentation.items,
        [](const StatusSpineItem& item) { return item.state == ProductSetupState::ready; });
}

namespace {
// The bounds test comes first, so a short list is never indexed past its end; a missing item
// counts as needing setup. This differs from isReady, which looks only at items that exist: with
// an empty list both rows are built, yet isReady is true and they stay hidden.
bool needsSetup(const HomePresentation& presentation, qsizetype index)
{
    return index >= presentation.items.size()
        || presentation.items[index].state == ProductSetupState::needsSetup;
}
} // namespace

bool ProductHomeView::showsMicrophoneRow(const HomePresentation& presentation)
{
    return needsSetup(presentation, 0);
}

// Items 1 and 2 share this row: with item 1 ready and item 2 needing setup it appears once, and
// also once when both need setup.
bool ProductHomeView::showsAccessibilityRow(const HomePresentation& presentation)
{
    return needsSetup(presentation, 1) || needsSetup(presentation, 2);
}

void ProductHomeView::setPresentation(const HomePresentation& presentation)
{
    // An equal presentation changes nothing, which spares the rebuilds below and keeps the current
    // child widgets alive.
    if (presentation == m_presentation)
        return;
    m_presentation = presentation;
    applyPresentation();
}

void ProductHomeView::setAccountLabel(const QString& accountLabel)
{
    m_accountLabel = accountLabel;
    m_account->setCaption(m_accountLabel);
}

// Brings every widget that depends on the presentation up to date, on construction and after each
// real change. The rebuild calls come before the visibility calls that concern the same widgets.
void ProductHomeView::applyPresentation()
{
    rebuildStatus();
    m_headline->setText(m_presentation.headline);
    // The fit starts from the theme's headline font, not from the label's present one, so a short
    // headline after a long one returns to full size.
    m_headline->setFont(FittedText::fit(
        m_presentation.headline, VantroTheme::headline(), headlineFrame.width(), 1, headlineMinimumScale)
                            .font);
    m_headline->setAccessibleName(m_presentation.headline);
    m_instruction->setText(m_presentation.instruction);
    rebuildKeycap();
    m_modePicker->refresh();
    m_modePicker->setEnabled(m_presentation.modeSelectionEnabled);
    const bool ready = isReady(m_presentation);
    // Must follow rebuildKeycap, which shows a new keycap whether or not the product is ready.
    m_keycap->setVisible(ready);
    m_modePicker->setVisible(ready);
    m_modeNote->setVisible(ready);
    rebuildSetupRows();
    m_setupRows->setVisible(!ready);
    m_setupFooter->setVisible(!ready);
    m_account->setCaption(m_accountLabel);
}

void ProductHomeView::rebuildStatus()
{
    // On the first call m_status is null and the delete does nothing. The label takes its text and
    // colour at construction, so a change means a new one.
    delete m_status;
    m_status = new VantroStatusLabel(m_presentation.status,
        isReady(m_presentation) ? VantroTheme::Palette::success() : VantroTheme::Palette::error(), this);
    m_status->setObjectName(QStringLiteral("home.status"));
    m_status->move(statusOrigin);
    // A new child lands on top of its siblings; this puts it back below the headline.
    m_status->stackUnder(m_headline);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_status->show();
}

void ProductHomeView::rebuildKeycap()
{
    // The same shortcut name keeps the existing keycap, so other presentation changes leave it in
    // place.
    if (m_keycap && m_keycap->label() == m_presentation.shortcutDisplayName)
        return;
    delete m_keycap;
    m_keycap = new VantroLargeKeycap(m_presentation.shortcutDisplayName, { 1, std::nullopt, 1, 1, 28 }, this);
    m_keycap->setObjectName(QStringLiteral("home.shortcut"));
    // No layout manages this view, so the keycap must be given its size by hand.
    m_keycap->resize(m_keycap->sizeHint());
    m_keycap->move(keycapOrigin);
    m_keycap->stackUnder(m_modePicker);
    m_keycap->show();
}

// Builds one row of two lines: symbol and title, then the repair button with the detail beside it.
// The button calls the same action whichever row it is in. Everything is placed by hand from font
// metrics. With a title height of 18 the symbol sits at y 1, the button at 28, the detail at 39,
// and the row is 68 high.
QWidget* ProductHomeView::makeSetupRow(
    const QString& name, const QString& title, const QString& action, const QString& detail, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* symbol = new SymbolView(QStringLiteral("SymbolExclamationCircle"), systemOrange(), row);
    auto* titleLabel
        = new TextLabel(title, VantroTheme::compactBody(), VantroTheme::Palette::primaryText(), row);
    titleLabel->setObjectName(name + QStringLiteral(".title"));
    titleLabel->setSingleLine(true);
    const int titleHeight = static_cast<int>(std::ceil(QFontMetricsF(VantroTheme::compactBody()).height()));
    // The taller of text and symbol sets the line height, and both are centred in it, so neither
    // offset can be negative.
    const int titleLineHeight = std::max(titleHeight, symbolSide);
    symbol->setGeometry(0, (titleLineHeight - symbolSide) / 2, symbolSide, symbolSide);
    titleLabel->setGeometry(symbolSide + titleSpacing, (titleLineHeight - titleHeight) / 2,
        ceilWidth(VantroTheme::compactBody(), title) + 1, titleHeight);

    // The 40 returns below, where the detail is centred and the row height is set; the three must
    // change together.
    auto* button = new VantroCompactPrimaryButton(action, std::nullopt, 40, row);
    button->setObjectName(name + QStringLiteral(".action"));
    const int actionTop = titleLineHeight + rowInnerSpacing;
    button->move(0, actionTop);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_actions.repairPermissions)
            m_actions.repairPermissions();
    });
    auto* detailLabel
        = new TextLabel(detail, VantroTheme::compactBody(), VantroTheme::Palette::secondaryText(), row);
    detailLabel->setObjectName(name + QStringLiteral(".detail"));
    detailLabel->setSingleLine(true);
    // Reads the button's current width, so the button must already have its final size here.
    detailLabel->setGeometry(button->width() + actionSpacing, actionTop + (40 - titleHeight) / 2,
        ceilWidth(VantroTheme::compactBody(), detail) + 1, titleHeight);
    // QRect's right() is one short of the edge, hence the added 1. The button needs no term of its
    // own, as the detail starts to its right.
    row->setFixedSize(
        std::max(titleLabel->geometry().right(), detailLabel->geometry().right()) + 1, actionTop + 40);
    return row;
}

void ProductHomeView::rebuildSetupRows()
{
    // A row's button may be the sender of the click that led here: retire the old rows after
    // the event in flight.
    if (m_setupRows) {
        m_setupRows->hide();
        // The old rows live on until the event loop deletes them. Clearing their names makes a
        // lookup by object name find the new rows only.
        m_setupRows->setObjectName(QString());
        for (QObject* child : m_setupRows->findChildren<QObject*>())
            child->setObjectName(QString());
        m_setupRows->deleteLater();
    }
    m_setupRows = new QWidget(this);
    m_setupRows->setObjectName(QStringLiteral("home.setup-rows"));
    m_setupRows->move(setupRowsOrigin);
    int y = 0;
    int width = 0;
    // Stacks a row below the previous one, with the gap before each row but the first. Two rows of
    // 68 land at 0 and 96, and y ends at 164.
    const auto place = [&](QWidget* row) {
        if (y > 0)
            y += rowSpacing;
        row->move(0, y);
        y += row->height();
        width = std::max(width, row->width());
    };
    const ProductScreenTexts::Home texts = ProductPresentation::screenTexts(language()).home;
    if (showsMicrophoneRow(m_presentation)) {
        place(makeSetupRow(QStringLiteral("home.setup.microphone"), texts.microphoneSetupTitle,
            texts.microphoneSetupAction, texts.microphoneSetupDetail, m_setupRows));
    }
    if (showsAccessibilityRow(m_presentation)) {
        place(makeSetupRow(QStringLiteral("home.setup.accessibility"), texts.accessibilitySetupTitle,
            texts.accessibilitySetupAction, texts.accessibilitySetupDetail, m_setupRows));
    }
    // When no row is needed the container becomes 0 × 0.
    m_setupRows->setFixedSize(width, y);
    // Keeps the new container, which would otherwise be topmost, from covering the settings menu
    // where they overlap.
    m_setupRows->stackUnder(m_settingsMenu);
    // Set here as well because applyTexts rebuilds the rows without going through
    // applyPresentation.
    m_setupRows->setVisible(!isReady(m_presentation));
}

// Sets the wording that comes from the language tables. The headline, the instruction and the
// status are left alone, since their text arrives inside the presentation.
void ProductHomeView::applyTexts()
{
    const ProductScreenTexts screen = ProductPresentation::screenTexts(language());
    const ProductScreenTexts::Home& texts = screen.home;
    m_language->setCaption(screen.otherLanguage);
    m_modeNote->setText(texts.modeNote);

    const QString& leadIn = texts.footerLeadIn;
    m_footerLeadIn->setText(leadIn);
    const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(VantroTheme::compactCaption()).height()));
    m_footerLeadIn->setGeometry(0, 0, ceilWidth(VantroTheme::compactCaption(), leadIn) + 1, lineHeight);
    m_footerLink->setCaption(texts.footerLink);
    // The link starts 3 pixels after the lead-in: a lead-in 121 wide has right() 120, so the link
    // goes to x 124.
    m_footerLink->move(m_footerLeadIn->geometry().right() + 1 + 3, 0);
    m_footerClosing->setText(texts.footerClosing);
    // The closing text gets what is left of the footer: with a line height of 15 it starts at y 17
    // and is 19 high.
    m_footerClosing->setGeometry(
        0, lineHeight + 2, footerFrame.width(), footerFrame.height() - lineHeight - 2);
    // The rows take their texts at construction, so new wording means new rows.
    rebuildSetupRows();
}

} // namespace vantro
