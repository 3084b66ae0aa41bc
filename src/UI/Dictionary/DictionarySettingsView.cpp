/*
 * Draws the dictionary screen from the coordinator's state and turns clicks and keys into calls on
 * the coordinator. A call changes the state, the changed signal runs refresh(), and refresh() sets
 * cards, enabled states, notice and layers to match. To see what is new, refresh() compares with a
 * snapshot of the shown entries and two flags telling which dialog was open. The widgets must all
 * exist before the first refresh(), which the constructor reaches through applyTexts().
 */
#include "UI/Dictionary/DictionarySettingsView.h"

#include "Dictionary/DictionarySettingsCoordinator.h"
#include "Dictionary/DictionarySettingsCopy.h"
#include "Support/Spawn.h"
#include "UI/Dictionary/DictionaryActionButton.h"
#include "UI/Dictionary/DictionaryBusyIndicator.h"
#include "UI/Dictionary/DictionaryDeleteConfirmation.h"
#include "UI/Dictionary/DictionaryEmptyState.h"
#include "UI/Dictionary/DictionaryEntryCard.h"
#include "UI/Dictionary/DictionaryEntryEditorDialog.h"
#include "UI/Dictionary/DictionaryIconButton.h"
#include "UI/Dictionary/DictionaryNoticeBar.h"
#include "UI/Dictionary/DictionaryScrim.h"
#include "UI/VantroWindowBackdrop.h"
#include "UI/TextLabel.h"
#include "UI/VantroTheme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace vantro {

namespace {

constexpr int columns = 3;
constexpr int columnSpacing = 10;
constexpr int rowSpacing = 10;
constexpr int gridWidth = 640;
// Narrower than gridWidth by 8, so the vertical scroll bar fits beside the content and no column
// is cut off.
constexpr int gridContentWidth = 632;
constexpr QPoint gridOrigin { 40, 120 };
constexpr QPoint partialReloadGridOrigin { 40, 172 };
constexpr int shortGridHeight = 274;
constexpr int tallGridHeight = 350;
// 172 + 222 = 394, the same bottom edge as the short grid's 120 + 274, so the notice takes its
// room from the top. The tall grid ends at 470, still above the footer buttons at 498.
constexpr int partialReloadGridHeight = 222;
// From this many entries on the grid takes its taller height.
constexpr qsizetype tallGridEntryCount = 13;
constexpr int titleSpacing = 12;
constexpr int headerButtonSide = 32;

// Takes a coordinator member function, so one helper serves reload, open and save. The task holds
// a pointer to the coordinator and none to the view: it can outlast the view, but the coordinator
// has to outlive it. The stop token is not passed on.
template <typename Operation> void start(DictionarySettingsCoordinator& coordinator, Operation operation)
{
    // The button does not wait: the operation runs on as its own task.
    spawn([target = &coordinator, operation](std::stop_token) { return (target->*operation)(); });
}

} // namespace

DictionarySettingsView::DictionarySettingsView(
    DictionarySettingsCoordinator& coordinator, std::function<void()> close, QWidget* parent)
    : ThemedView(parent)
    , m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("dictionary.window"));
    setFixedSize(designSize);
    setFocusPolicy(Qt::StrongFocus);
    // An empty `close` leaves the coordinator's handler alone. Otherwise the old handler is read
    // before it is replaced, so that the destructor can put it back.
    if (close) {
        m_previousCloseHandler = m_coordinator.closeHandler();
        m_coordinator.setCloseHandler(std::move(close));
        m_ownsCloseHandler = true;
    }
    // Siblings created later lie on top, so the order of these calls is also the stacking order,
    // with the layers last.
    buildHeader();
    buildGrid();
    buildFooter();
    buildLayers();
    connect(&m_coordinator, &DictionarySettingsCoordinator::changed, this, &DictionarySettingsView::refresh);
    // Fills in the texts left empty by the build functions and ends in refresh(), which shows the
    // coordinator's present state without waiting for a signal.
    applyTexts();
    applyAppearance();
}

void DictionarySettingsView::buildHeader()
{
    m_title = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 17),
        VantroTheme::Palette::primaryText(), this);
    m_title->setSingleLine(true);
    m_title->setHeading(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subtitle = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 12),
        VantroTheme::Palette::secondaryText(), this);
    m_subtitle->setSingleLine(true);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_reload = new DictionaryIconButton(QStringLiteral("VantroDictionaryReload"), headerButtonSide, this);
    m_reload->move(616, 58);
    connect(m_reload, &QAbstractButton::clicked, this,
        [this] { start(m_coordinator, &DictionarySettingsCoordinator::reload); });
    m_openFile = new DictionaryIconButton(QStringLiteral("VantroDictionaryFolder"), headerButtonSide, this);
    // 616 + 32 + 8 = 656, so the pair ends at 688 of the 720 width.
    m_openFile->move(616 + headerButtonSide + 8, 58);
    connect(m_openFile, &QAbstractButton::clicked, this,
        [this] { start(m_coordinator, &DictionarySettingsCoordinator::openFile); });
}

void DictionarySettingsView::buildGrid()
{
    m_grid = new QScrollArea(this);
    m_grid->setObjectName(QStringLiteral("dictionary.entries"));
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content keeps the size rebuildCards() gives it; a resizable one would be fitted to the
    // viewport instead.
    m_grid->setWidgetResizable(false);
    m_gridContent = new QWidget;
    // setWidget() takes ownership and switches the content's background filling on, so the loop
    // that switches it off has to come afterwards.
    m_grid->setWidget(m_gridContent);
    // The cards lie on the surface's own canvas: nothing of the scroll area is filled.
    for (QWidget* layer : std::initializer_list<QWidget*> { m_grid, m_grid->viewport(), m_gridContent }) {
        QPalette palette = layer->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        palette.setColor(QPalette::Base, Qt::transparent);
        layer->setPalette(palette);
        layer->setAutoFillBackground(false);
    }
    m_empty = new DictionaryEmptyState(this);
    m_empty->move(40, 200);
}

void DictionarySettingsView::buildFooter()
{
    m_add = new DictionaryActionButton(QString(), DictionaryActionButton::Style::secondary, this);
    m_add->setObjectName(QStringLiteral("dictionary.add"));
    m_add->move(400, 498);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_coordinator.presentAddEditor(); });
    m_cancel = new DictionaryActionButton(QString(), DictionaryActionButton::Style::secondary, this);
    m_cancel->setObjectName(QStringLiteral("dictionary.cancel"));
    m_cancel->move(496, 498);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_coordinator.cancel(); });
    m_save = new DictionaryActionButton(QString(), DictionaryActionButton::Style::primary, this);
    m_save->setObjectName(QStringLiteral("dictionary.save"));
    m_save->move(592, 498);
    // Goes through startSave(), as the keyboard shortcut does, so both share its busy check.
    connect(m_save, &QAbstractButton::clicked, this, &DictionarySettingsView::startSave);
}

// The notice bar and the layers over the surface, bottom to top.
void DictionarySettingsView::buildLayers()
{
    m_notice = new DictionaryNoticeBar(this);
    // The bar is 44 high and ends at 156, leaving 16 above the grid's partial-reload position at
    // 172.
    m_notice->move(40, 112);

    m_busyLayer = new DictionaryScrim(VantroTheme::Palette::canvas(), 0.38, cornerRadius, this);
    m_busyLayer->setGeometry(rect());
    // As children of their layers, the indicator and the dialogs appear and vanish with them;
    // refresh() shows or hides the layers only.
    m_busyIndicator = new DictionaryBusyIndicator(m_busyLayer);
    m_busyIndicator->move(351, 275);

    m_editorLayer = new DictionaryScrim(ThemeColor::fixed(Qt::black), 0.18, cornerRadius, this);
    m_editorLayer->setGeometry(rect());
    m_editor = new DictionaryEntryEditorDialog(m_coordinator, m_editorLayer);
    // Centred: (720 - 640) / 2 = 40 and (560 - 280) / 2 = 140.
    m_editor->move(40, 140);

    // Created last, so the confirmation covers an open editor. The key handling and the Tab cycle
    // check it first for the same reason.
    m_deletionLayer = new DictionaryScrim(ThemeColor::fixed(Qt::black), 0.18, cornerRadius, this);
    m_deletionLayer->setGeometry(rect());
    m_confirmation = new DictionaryDeleteConfirmation(
        [this] { m_coordinator.setPendingCardDeletionIndex(std::nullopt); },
        [this] { m_coordinator.confirmCardDeletion(); }, m_deletionLayer);
    m_confirmation->move(160, 160);
}

DictionarySettingsView::~DictionarySettingsView()
{
    // The flag, not the stored handler, tells whether to restore: the previous handler may itself
    // have been empty and then has to be put back as such. The coordinator must still exist here.
    if (m_ownsCloseHandler)
        m_coordinator.setCloseHandler(std::move(m_previousCloseHandler));
}

// Every test for an open confirmation goes through here, so an index outside the list counts as no
// dialog: with 3 entries, index 3 gives nullopt. The entry is returned as a copy and stays valid
// when the list changes.
std::optional<VantroDictionaryEntry> DictionarySettingsView::pendingCardDeletionEntry() const
{
    const std::optional<qsizetype> index = m_coordinator.pendingCardDeletionIndex();
    if (!index || *index < 0 || *index >= m_coordinator.entries().size())
        return std::nullopt;
    return m_coordinator.entries().at(*index);
}

void DictionarySettingsView::applyAppearance()
{
    // A slim scroll indicator in the 8 beside the 632-wide cards, in the secondary text colour.
    QColor handle = color(VantroTheme::Palette::secondaryText());
    handle.setAlphaF(0.45f);
    // The style sheet holds the colour as fixed text, so it has to be built anew for a new
    // appearance; HexArgb carries the 0.45 alpha along. The 2 of left margin leaves a handle 6
    // wide, which the radius of 3 rounds off completely.
    m_grid->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0 0 0 2px; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                                                   .arg(handle.name(QColor::HexArgb)));
}

void DictionarySettingsView::applyTexts()
{
    const DictionarySettingsCopy::Surface texts = DictionarySettingsCopy { language() }.surface();
    m_title->setText(texts.title);
    m_subtitle->setText(texts.subtitle);
    // The title and subtitle share their first baseline.
    const QFontMetrics titleMetrics(m_title->font());
    const QFontMetrics subtitleMetrics(m_subtitle->font());
    const int titleWidth = titleMetrics.horizontalAdvance(m_title->text());
    m_title->setGeometry(40, 61, titleWidth + 1, titleMetrics.height());
    const int subtitleX = 40 + titleWidth + titleSpacing;
    // Offsetting by the difference in ascent aligns the baselines: with ascents of 16 and 11 the
    // subtitle's top is 66, and both baselines lie at 77. The width stops 8 short of the reload
    // button.
    m_subtitle->setGeometry(subtitleX, 61 + titleMetrics.ascent() - subtitleMetrics.ascent(),
        m_reload->x() - 8 - subtitleX, subtitleMetrics.height());
    m_reload->setLabel(texts.reload);
    m_openFile->setLabel(texts.openFile);
    m_add->setTitle(texts.add);
    m_cancel->setTitle(texts.cancel);
    m_save->setTitle(texts.save);
    refresh();
}

// Runs on every change, busy or notice changes included, so it must give the same result when
// repeated and must not disturb what has not changed.
void DictionarySettingsView::refresh()
{
    const bool busy = m_coordinator.isBusy();
    const QList<VantroDictionaryEntry>& entries = m_coordinator.entries();
    // Cards are rebuilt only when the list differs from the snapshot; otherwise each busy change
    // would throw away the card widgets.
    if (entries != m_shownEntries || m_cards.size() != entries.size())
        rebuildCards();
    m_grid->setVisible(!entries.isEmpty());
    m_empty->setVisible(entries.isEmpty());
    placeGrid();
    for (DictionaryEntryCard* card : std::as_const(m_cards))
        card->setEnabled(!busy);

    m_reload->setEnabled(!busy);
    m_openFile->setEnabled(!busy);
    m_add->setEnabled(!busy && entries.size() < DictionarySettingsCoordinator::maximumEntryCount);
    m_cancel->setEnabled(!busy);
    m_save->setEnabled(!busy);

    // Presented again on each pass, so the count in the text follows entries added or deleted
    // while the notice stands.
    if (const std::optional<DictionarySettingsNotice>& notice = m_coordinator.notice())
        m_notice->present(*notice, entries.size());
    else
        m_notice->setVisible(false);

    m_busyLayer->setVisible(busy);

    const bool editorOpen = m_coordinator.editor().has_value();
    // The editor takes over the new state before its layer becomes visible.
    m_editor->refresh();
    m_editorLayer->setVisible(editorOpen);

    const std::optional<VantroDictionaryEntry> pending = pendingCardDeletionEntry();
    if (pending)
        m_confirmation->setEntry(*pending);
    m_confirmation->setEnabled(!busy);
    m_deletionLayer->setVisible(pending.has_value());

    // The wrong-term field takes the focus when the editor opens; the surface takes it back
    // when a dialog closes, so its keys keep working.
    const bool layerClosed = (!editorOpen && m_editorWasOpen) || (!pending && m_confirmationWasOpen);
    if (editorOpen && !m_editorWasOpen)
        m_editor->focusWrongField();
    else if (layerClosed && editorOpen && !m_editor->isAncestorOf(QApplication::focusWidget()))
        m_editor->focusWrongField();
    else if (layerClosed && !editorOpen)
        setFocus(Qt::OtherFocusReason);
    // Updated last, because the comparisons above need the old values.
    m_editorWasOpen = editorOpen;
    m_confirmationWasOpen = pending.has_value();
}

void DictionarySettingsView::rebuildCards()
{
    // The cards are deleted at once, so the list must not change while one of them is still
    // running its own click handler.
    qDeleteAll(m_cards);
    m_cards.clear();
    m_shownEntries = m_coordinator.entries();
    const QSize card = DictionaryEntryCard::designSize;
    // Each card's callbacks capture its position. That stays right because a changed list gets new
    // cards with new positions.
    for (qsizetype index = 0; index < m_shownEntries.size(); ++index) {
        auto* view = new DictionaryEntryCard(
            m_shownEntries.at(index), [this, index] { m_coordinator.presentEditEditor(index); },
            [this, index] { m_coordinator.requestCardDeletion(index); }, m_gridContent);
        // Filled row by row: index 7 lands in row 7 / 3 = 2, column 7 % 3 = 1.
        const int row = static_cast<int>(index / columns);
        const int column = static_cast<int>(index % columns);
        view->move(column * (card.width() + columnSpacing), row * (card.height() + rowSpacing));
        // A child added to a parent that is already visible stays hidden until shown.
        view->show();
        m_cards << view;
    }
    // Rounds up: 7 entries need (7 + 2) / 3 = 3 rows with 2 gaps. No entries give 0 rows and a
    // height of -10, which the max() turns into 0.
    const int rows = static_cast<int>((m_shownEntries.size() + columns - 1) / columns);
    m_gridContent->resize(gridContentWidth, std::max(0, rows * card.height() + (rows - 1) * rowSpacing));
}

void DictionarySettingsView::placeGrid()
{
    const std::optional<DictionarySettingsNotice>& notice = m_coordinator.notice();
    // Only a notice that is not a failure moves the grid down, and its height is then 222 whatever
    // the number of entries.
    if (notice && !notice->isFailure()) {
        m_grid->setGeometry(QRect(partialReloadGridOrigin, QSize(gridWidth, partialReloadGridHeight)));
        return;
    }
    // 12 entries fill four rows and keep the 274 height; the 13th begins a fifth row and brings
    // 350.
    const int height = m_coordinator.entries().size() < tallGridEntryCount ? shortGridHeight : tallGridHeight;
    m_grid->setGeometry(QRect(gridOrigin, QSize(gridWidth, height)));
}

// Receives the keys that the focused child leaves unaccepted. The handled keys are accepted even
// when they have no effect, so they do not travel on to a parent.
void DictionarySettingsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        escape();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirmDefault();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        // With a dialog open the shortcut is swallowed, so the list is not saved behind an
        // unfinished edit.
        if (!m_coordinator.editor() && !pendingCardDeletionEntry())
            startSave();
        event->accept();
        return;
    }
    ThemedView::keyPressEvent(event);
}

// Closes a dialog by clearing the coordinator's state, not by hiding a layer; refresh() then hides
// it and returns the focus. One press undoes one level.
void DictionarySettingsView::escape()
{
    if (m_coordinator.isBusy())
        return;
    if (pendingCardDeletionEntry()) {
        m_coordinator.setPendingCardDeletionIndex(std::nullopt);
        return;
    }
    if (m_coordinator.editor()) {
        m_coordinator.setEditor(std::nullopt);
        return;
    }
    m_coordinator.cancel();
}

// With no dialog open Return does nothing, and an editor showing a validation error stays open.
void DictionarySettingsView::confirmDefault()
{
    if (m_coordinator.isBusy())
        return;
    if (pendingCardDeletionEntry()) {
        m_coordinator.confirmCardDeletion();
        return;
    }
    if (const std::optional<DictionaryEditorState>& editor = m_coordinator.editor();
        editor && !editor->validationError)
        m_coordinator.confirmEditor();
}

void DictionarySettingsView::startSave()
{
    // The shortcut bypasses the disabled Save button, so this check is what keeps it from starting
    // a second save during a running operation.
    if (m_coordinator.isBusy())
        return;
    start(m_coordinator, &DictionarySettingsCoordinator::save);
}

// Qt passes Tab from a focused child up through its parents, so this also decides for fields
// inside the dialogs.
bool DictionarySettingsView::focusNextPrevChild(bool next)
{
    // An open dialog is modal: Tab and Shift+Tab cycle through its controls only.
    QWidget* dialog = pendingCardDeletionEntry() ? static_cast<QWidget*>(m_confirmation)
        : m_coordinator.editor()                 ? static_cast<QWidget*>(m_editor)
                                                 : nullptr;
    if (!dialog)
        return ThemedView::focusNextPrevChild(next);
    QWidget* start = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    QWidget* candidate = start;
    // The focus chain is a ring through the whole window, so the walk skips widgets outside the
    // dialog and ends back at its start. The start is tested last, so a dialog with a single
    // usable control keeps the focus there.
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (dialog->isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus)
            && candidate->isVisible() && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != start);
    // True even if nothing fits: false would tell Qt that no widget was found and let the key be
    // handled elsewhere.
    return true;
}

void DictionarySettingsView::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    // Takes the focus so the screen's keys work at once, unless a child has already been given it.
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void DictionarySettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Rounded only where the surface is the window's own edge; inside the window manager's
    // frame it fills the window, corners included.
    if (VantroWindowBackdrop::isFramedByWindowManager(this)) {
        painter.fillRect(rect(), color(VantroTheme::Palette::canvas()));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The corners outside the path stay unpainted. The scrims are built with the same radius, so
    // their edges match this one.
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, color(VantroTheme::Palette::canvas()));
}

} // namespace vantro
