/*
 * Tests the whole dictionary surface: header, grid of cards, notices, footer, dialog layers and
 * keyboard. Input goes in through the widgets or the coordinator, and the outcome is read from the
 * view, the coordinator's entries, the calls recorded by the service and the count of close
 * requests. Reload and save finish asynchronously, so tests run the event loop until a condition
 * holds before they check, and a gate can hold an operation to look at the busy state. Edits stay
 * in the coordinator until the list is saved, and Cancel brings back the list from before them.
 */
#include "DictionarySurfaceFixture.h"

#include "UI/Dictionary/DictionaryActionButton.h"
#include "UI/Dictionary/DictionaryBusyIndicator.h"
#include "UI/Dictionary/DictionaryDeleteConfirmation.h"
#include "UI/Dictionary/DictionaryEditorField.h"
#include "UI/Dictionary/DictionaryEmptyState.h"
#include "UI/Dictionary/DictionaryEntryCard.h"
#include "UI/Dictionary/DictionaryEntryEditorDialog.h"
#include "UI/Dictionary/DictionaryIconButton.h"
#include "UI/Dictionary/DictionaryNoticeBar.h"
#include "UI/TextLabel.h"
#include <stdexcept>

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace vantro {
namespace {

using test::dictionaryEntry;
using test::DictionarySurfaceFixture;
using test::numberedDictionaryEntries;

class DictionarySettingsViewTest : public DictionarySurfaceFixture { };

// An error for the service to report on reload; the text inside it never appears in the expected
// notices.
std::exception_ptr readFailure()
{
    return std::make_exception_ptr(std::runtime_error("unreadable"));
}

TEST_F(DictionarySettingsViewTest, ObjectNamesTextsAndHeaderLayoutInBothLanguagesFollowALiveSwitch)
{
    // Covers the fixed texts of the view and its parts, including the tool tips and accessible
    // names.
    struct Texts {
        VantroLanguage language;
        const char* title;
        const char* subtitle;
        const char* reload;
        const char* openFile;
        const char* add;
        const char* cancel;
        const char* save;
        const char* empty;
        const char* hint;
        const char* working;
        const char* editEntry;
        const char* deleteEntry;
    };
    const Texts cases[] = {
        { VantroLanguage::simplifiedChinese, "词典", "将识别结果中的错误词固定替换为正确词", "重新加载",
            "打开词典文件", "添加", "取消", "保存", "还没有词条",
            "点击右下角“添加”，创建第一条“错误词 → 正确词”固定纠正规则。", "处理中", "编辑词条", "删除词条" },
        { VantroLanguage::english, "Dictionary",
            "Replace incorrectly recognized words with fixed corrections", "Reload", "Open Dictionary File",
            "Add", "Cancel", "Save", "No entries yet",
            "Click “Add” in the bottom-right to create your first “incorrect → correct” rule.", "Working",
            "Edit entry", "Delete entry" },
    };
    // One entry gives a card whose button labels can be read. The empty state is then hidden, but
    // its texts are still kept up to date and checked.
    load({ dictionaryEntry("teh", "the") });
    EXPECT_EQ(view->objectName(), u"dictionary.window");
    EXPECT_EQ(view->size(), QSize(720, 560));
    EXPECT_EQ(view->grid()->objectName(), u"dictionary.entries");
    EXPECT_EQ(view->emptyState()->objectName(), u"dictionary.empty");
    EXPECT_EQ(view->noticeBar()->objectName(), u"dictionary.notice");
    EXPECT_EQ(view->addButton()->objectName(), u"dictionary.add");
    EXPECT_EQ(view->cancelButton()->objectName(), u"dictionary.cancel");
    EXPECT_EQ(view->saveButton()->objectName(), u"dictionary.save");
    EXPECT_EQ(view->editor()->objectName(), u"dictionary.editor");
    EXPECT_EQ(view->deleteConfirmation()->objectName(), u"dictionary.delete-confirmation");
    EXPECT_EQ(view->reloadButton()->geometry(), QRect(616, 58, 32, 32));
    // The two icon buttons are 8 apart and end at 656 + 32 = 688, 32 before the right edge of 720.
    EXPECT_EQ(view->openFileButton()->geometry(), QRect(656, 58, 32, 32));
    EXPECT_EQ(view->addButton()->geometry(), QRect(400, 498, 88, 42));
    EXPECT_EQ(view->cancelButton()->geometry(), QRect(496, 498, 88, 42));
    // The footer buttons are 88 wide and 8 apart. The last ends at 592 + 88 = 680, 40 before the
    // right edge, and at 498 + 42 = 540, 20 above the bottom.
    EXPECT_EQ(view->saveButton()->geometry(), QRect(592, 498, 88, 42));
    // The indicator sits inside another widget, so its position is mapped into view coordinates
    // before the comparison.
    EXPECT_EQ(view->busyIndicator()->mapTo(view, QPoint()), QPoint(351, 275));

    // The texts follow the language of the live window, switched both ways.
    for (const Texts& c : { cases[0], cases[1], cases[0] }) {
        setLanguage(c.language);
        EXPECT_EQ(view->title()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(view->subtitle()->text(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(view->reloadButton()->accessibleName(), QString::fromUtf8(c.reload));
        EXPECT_EQ(view->reloadButton()->toolTip(), QString::fromUtf8(c.reload));
        EXPECT_EQ(view->openFileButton()->accessibleName(), QString::fromUtf8(c.openFile));
        EXPECT_EQ(view->openFileButton()->toolTip(), QString::fromUtf8(c.openFile));
        EXPECT_EQ(view->addButton()->text(), QString::fromUtf8(c.add));
        EXPECT_EQ(view->cancelButton()->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(view->saveButton()->text(), QString::fromUtf8(c.save));
        EXPECT_EQ(view->emptyState()->title()->text(), QString::fromUtf8(c.empty));
        EXPECT_EQ(view->emptyState()->hint(), QString::fromUtf8(c.hint));
        EXPECT_EQ(view->emptyState()->hintFrame().width(), 440);
        EXPECT_EQ(view->busyIndicator()->accessibleName(), QString::fromUtf8(c.working));
        ASSERT_EQ(view->cards().size(), 1);
        EXPECT_EQ(view->cards().at(0)->editButton()->toolTip(), QString::fromUtf8(c.editEntry));
        EXPECT_EQ(view->cards().at(0)->deleteButton()->accessibleName(), QString::fromUtf8(c.deleteEntry));
        // Title and subtitle: one row at (40, 61), 12 apart, on one baseline.
        EXPECT_EQ(view->title()->pos(), QPoint(40, 61));
        // The subtitle starts where the measured title ends, so its x changes with the language.
        EXPECT_EQ(view->subtitle()->x(),
            40 + QFontMetrics(view->title()->font()).horizontalAdvance(view->title()->text()) + 12);
        // A baseline lies at the label's y plus the ascent of its font. The two fonts may differ,
        // so the y values alone need not match.
        EXPECT_EQ(view->title()->y() + QFontMetrics(view->title()->font()).ascent(),
            view->subtitle()->y() + QFontMetrics(view->subtitle()->font()).ascent());
        // Equal texts mean that the subtitle fits in full and was not shortened.
        EXPECT_EQ(view->subtitle()->displayedText(), view->subtitle()->text());
    }
}

TEST_F(DictionarySettingsViewTest, TheGridTakesItsPlaceFromTheEntryCountAndTheNotice)
{
    // The number of loaded entries and skipped rows, whether a failed reload follows, and the grid
    // rectangle these must lead to.
    struct Case {
        qsizetype count;
        qsizetype skipped;
        bool failure;
        QRect grid;
    };
    // Three cards fill a row, so 12 entries make 4 rows, 4 * 56 + 3 * 10 = 254, which fits in 274.
    // The 13th starts a fifth row, 320 high, and the grid grows to 350. With skipped rows the grid
    // starts at 172 and ends at 394 whatever the count.
    const Case cases[] = {
        { 1, 0, false, { 40, 120, 640, 274 } },
        { 12, 0, false, { 40, 120, 640, 274 } },
        { 13, 0, false, { 40, 120, 640, 350 } },
        { 3, 2, false, { 40, 172, 640, 222 } },
        { 13, 2, false, { 40, 172, 640, 222 } },
        // A failure notice lies over the first row; the grid keeps its place.
        { 5, 0, true, { 40, 120, 640, 274 } },
        { 13, 0, true, { 40, 120, 640, 350 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.skipped << " skipped");
        load(numberedDictionaryEntries(c.count), c.skipped);
        if (c.failure) {
            // The error is set after the load and removed after the reload, so only this one
            // operation fails and the later cases start normally.
            service->reloadError = readFailure();
            test::runUntilFinished(coordinator.reload());
            service->reloadError = nullptr;
        }
        EXPECT_TRUE(view->grid()->isVisibleTo(view));
        EXPECT_FALSE(view->emptyState()->isVisibleTo(view));
        EXPECT_EQ(view->grid()->geometry(), c.grid);
        // The content is 8 narrower than the grid's 640. It holds three cards and two gaps: 3 *
        // 204 + 2 * 10 = 632.
        EXPECT_EQ(view->grid()->widget()->width(), 632);
        ASSERT_EQ(view->cards().size(), c.count);
        EXPECT_EQ(view->cards().at(0)->geometry(), QRect(0, 0, 204, 56));
        // Index 4 is the second card of the second row: x = 204 + 10 = 214 and y = 56 + 10 = 66.
        if (c.count > 4)
            EXPECT_EQ(view->cards().at(4)->geometry(), QRect(214, 66, 204, 56));
        EXPECT_EQ(view->noticeBar()->isVisibleTo(view), c.skipped > 0 || c.failure);
        if (view->noticeBar()->isVisibleTo(view)) {
            // The notice ends at 112 + 44 = 156. A grid moved down to 172 leaves 16 below it; a
            // grid left at 120 is overlapped by 36, so the stacking order matters.
            EXPECT_EQ(view->noticeBar()->geometry(), QRect(40, 112, 632, 44));
            // The notice is stacked above the grid.
            EXPECT_GT(view->children().indexOf(view->noticeBar()), view->children().indexOf(view->grid()));
        }
    }

    // An empty list swaps the grid for the empty state. Add has to stay enabled, since it is the
    // way to create the first entry.
    load({});
    EXPECT_FALSE(view->grid()->isVisibleTo(view));
    EXPECT_TRUE(view->emptyState()->isVisibleTo(view));
    EXPECT_EQ(view->emptyState()->geometry(), QRect(40, 200, 632, 190));
    EXPECT_TRUE(view->addButton()->isEnabled());
}

TEST_F(DictionarySettingsViewTest, ThirteenEntriesScrollWithinTheGrid)
{
    // 30 entries make 10 rows, 10 * 56 + 9 * 10 = 650 high, far more than the 350 the grid offers.
    load(numberedDictionaryEntries(30));
    showActive();
    EXPECT_GT(view->grid()->verticalScrollBar()->maximum(), 0);
    // isVisible() is true only for a widget in a shown window, which is why showActive() comes
    // first.
    EXPECT_TRUE(view->grid()->verticalScrollBar()->isVisible());
}

TEST_F(DictionarySettingsViewTest, PartialReloadNoticeCountsTheEntriesShownNow)
{
    load(numberedDictionaryEntries(3), 2);
    EXPECT_EQ(view->noticeBar()->message(), u"已加载 3 条，另有 2 行格式不正确，已跳过");
    EXPECT_FALSE(view->noticeBar()->isFailure());
    coordinator.requestCardDeletion(0);
    coordinator.confirmCardDeletion();
    // The loaded count follows the current list and drops from 3 to 2, while the count of skipped
    // rows stays that of the load.
    EXPECT_EQ(view->noticeBar()->message(), u"已加载 2 条，另有 2 行格式不正确，已跳过");
    setLanguage(VantroLanguage::english);
    EXPECT_EQ(view->noticeBar()->message(), u"Loaded 2 entries; skipped 2 invalid rows");

    // A failed reload replaces the partial notice, and the two entries already there remain in
    // use.
    service->reloadError = readFailure();
    test::runUntilFinished(coordinator.reload());
    EXPECT_TRUE(view->noticeBar()->isFailure());
    EXPECT_EQ(view->noticeBar()->message(), u"Reload failed; the last valid content is still active");
}

TEST_F(DictionarySettingsViewTest, AddStopsAtOneThousandEntries)
{
    // 1000 is the limit itself, so no further entry may be added.
    load(numberedDictionaryEntries(1000));
    EXPECT_FALSE(view->addButton()->isEnabled());
    // Qt does not deliver clicks to a disabled widget, so the editor must stay closed.
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    EXPECT_FALSE(coordinator.editor());

    // One below the limit is the last count at which an entry can be added.
    load(numberedDictionaryEntries(999));
    EXPECT_TRUE(view->addButton()->isEnabled());
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    EXPECT_TRUE(coordinator.editor());
    EXPECT_TRUE(view->editorLayer()->isVisibleTo(view));
}

TEST_F(DictionarySettingsViewTest, CardsShowTheirEntryAndOpenTheEditorOrTheConfirmation)
{
    const QString longWrong = QStringLiteral("an extraordinarily long recognised phrase");
    const QString longCorrect = QStringLiteral("an equally long replacement phrase");
    // Four kinds of card: a plain one, a disabled one, one with two long terms and one with a
    // short and a long term.
    load({ dictionaryEntry("teh", "the"), dictionaryEntry("off", "of", false),
        dictionaryEntry(longWrong, longCorrect), dictionaryEntry("ok", longCorrect) });
    ASSERT_EQ(view->cards().size(), 4);

    const DictionaryEntryCard* enabled = view->cards().at(0);
    EXPECT_EQ(enabled->accessibleName(), u"teh, the");
    // An enabled card has no effect at all, and not one with an opacity of 1.
    EXPECT_EQ(enabled->graphicsEffect(), nullptr);
    EXPECT_EQ(enabled->editButton()->geometry(), QRect(144, 16, 24, 24));
    // Edit ends at 144 + 24 = 168, 4 before Delete, which ends at 196, 8 before the card's right
    // edge. The y of 16 centres 24 in 56.
    EXPECT_EQ(enabled->deleteButton()->geometry(), QRect(172, 16, 24, 24));
    const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(view->cards().at(1)->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    // A disabled entry is shown by fading the whole card; its buttons still work, as the click on
    // this card's edit button below shows.
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.55);

    // Two long terms share the 102 left beside the arrow, half each, cut with an ellipsis.
    const DictionaryEntryCard* longCard = view->cards().at(2);
    EXPECT_EQ(longCard->size(), QSize(204, 56));
    EXPECT_TRUE(longCard->displayedWrong().endsWith(QChar(0x2026)));
    EXPECT_TRUE(longCard->displayedCorrect().endsWith(QChar(0x2026)));
    const QFontMetricsF metrics(DictionaryEntryCard::termFont());
    // Half of the 102 available is 51. The font comes from the card itself, so the measurement
    // matches what it draws.
    EXPECT_LE(metrics.horizontalAdvance(longCard->displayedWrong()), 51);
    // A short term keeps its width and leaves the rest to the long one.
    const DictionaryEntryCard* mixed = view->cards().at(3);
    EXPECT_EQ(mixed->displayedWrong(), u"ok");
    EXPECT_GT(metrics.horizontalAdvance(mixed->displayedCorrect()), 51);
    // More than half, yet no more than what the width of "ok" leaves of the 102.
    EXPECT_LE(metrics.horizontalAdvance(mixed->displayedCorrect()), 102 - metrics.horizontalAdvance("ok"));

    QTest::mouseClick(view->cards().at(1)->editButton(), Qt::LeftButton);
    ASSERT_TRUE(coordinator.editor());
    // The mode carries the index of the entry, which tells the coordinator which one to replace or
    // delete.
    EXPECT_EQ(coordinator.editor()->mode, DictionaryEditorState::Mode::edit(1));
    EXPECT_TRUE(view->editorLayer()->isVisibleTo(view));
    // The editor is centred in the view: (720 - 640) / 2 = 40 and (560 - 280) / 2 = 140.
    EXPECT_EQ(view->editor()->mapTo(view, QPoint()), QPoint(40, 140));
    coordinator.setEditor(std::nullopt);

    QTest::mouseClick(view->cards().at(2)->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(coordinator.pendingCardDeletionIndex(), 2);
    EXPECT_TRUE(view->deletionLayer()->isVisibleTo(view));
    // Centred as well: (720 - 400) / 2 = 160 and (560 - 240) / 2 = 160.
    EXPECT_EQ(view->deleteConfirmation()->mapTo(view, QPoint()), QPoint(160, 160));
    EXPECT_EQ(view->deleteConfirmation()->entry(), dictionaryEntry(longWrong, longCorrect));
    // One press is enough here, because the dialog itself is the confirmation.
    QTest::mouseClick(view->deleteConfirmation()->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(view->deletionLayer()->isVisibleTo(view));
    EXPECT_EQ(coordinator.entries().size(), 3);
    EXPECT_EQ(view->cards().size(), 3);
}

TEST_F(DictionarySettingsViewTest, AnOutOfRangePendingIndexShowsNoConfirmation)
{
    load(numberedDictionaryEntries(2));
    // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end and -1
    // lies before the start. Neither may reach into the list.
    for (const qsizetype index : { qsizetype(2), qsizetype(-1) }) {
        coordinator.setPendingCardDeletionIndex(index);
        EXPECT_FALSE(view->pendingCardDeletionEntry());
        EXPECT_FALSE(view->deletionLayer()->isVisibleTo(view));
    }
    // A valid index afterwards shows that the earlier ones did no lasting harm. Cancel then clears
    // the index and keeps both entries.
    coordinator.setPendingCardDeletionIndex(1);
    EXPECT_EQ(view->pendingCardDeletionEntry(), numberedDictionaryEntries(2).at(1));
    QTest::mouseClick(view->deleteConfirmation()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());
    EXPECT_EQ(coordinator.entries().size(), 2);
}

TEST_F(DictionarySettingsViewTest, FooterAndHeaderButtonsReachTheCoordinator)
{
    load(numberedDictionaryEntries(2));
    QTest::mouseClick(view->openFileButton(), Qt::LeftButton);
    // The click returns before the operation is over. Waiting for the coordinator to be idle
    // matters as well: while it is busy the buttons are disabled and the next click would be lost.
    ASSERT_TRUE(test::runUntil([&] { return !revealer->revealed.isEmpty() && !coordinator.isBusy(); }));
    EXPECT_EQ(revealer->revealed, QList<QUrl> { service->location });

    // The result has to be in place before the click that asks for it.
    service->reloaded = { 1, numberedDictionaryEntries(5), 0 };
    QTest::mouseClick(view->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::runUntil([&] { return coordinator.entries().size() == 5 && !coordinator.isBusy(); }));
    EXPECT_EQ(view->cards().size(), 5);

    // Removes one of the five entries without saving, so that Cancel has something to undo.
    coordinator.requestCardDeletion(0);
    coordinator.confirmCardDeletion();
    // Cancel discards the deletion, which brings the list back to five entries, and then asks to
    // close.
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(closeCount, 1);
    EXPECT_EQ(coordinator.entries().size(), 5);

    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // Save closes too, but only once the write has finished, so the second close request has to be
    // waited for.
    ASSERT_TRUE(test::runUntil([&] { return closeCount == 2; }));
    EXPECT_EQ(service->savedLists.size(), 1);
}

// While an operation runs, everything that edits, saves or leaves is disabled, the busy layer
// covers the surface, and keys do nothing.
TEST_F(DictionarySettingsViewTest, WhileBusyEveryActionIsDisabledAndKeysAreIgnored)
{
    load(numberedDictionaryEntries(3));
    showActive();
    test::Gate gate;
    holdOperations(gate);
    // Starts a save through the keyboard, and the gate holds it. No dialog is open, so the
    // shortcut is accepted.
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));
    ASSERT_TRUE(coordinator.isBusy());

    EXPECT_TRUE(view->busyLayer()->isVisibleTo(view));
    for (QWidget* control : std::initializer_list<QWidget*> { view->reloadButton(), view->openFileButton(),
             view->addButton(), view->cancelButton(), view->saveButton() })
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Disabling a card also disables its edit and delete buttons, because Qt passes the state on
    // to child widgets.
    for (const DictionaryEntryCard* card : view->cards())
        EXPECT_FALSE(card->isEnabled());

    // Escape would otherwise leave through Cancel, so the close count below shows whether it was
    // ignored.
    for (const Qt::Key key : { Qt::Key_Escape, Qt::Key_Return })
        QTest::keyClick(view, key);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(closeCount, 0);
    // One load and one save: the second Ctrl+S was dropped and not queued for later.
    EXPECT_EQ(service->calls, (QStringList { "loadForEditing", "save" }));

    gate.open();
    ASSERT_TRUE(test::runUntil([&] { return !coordinator.isBusy(); }));
    // This single close request comes from the held save now finishing; the ignored keys and the
    // click added none.
    EXPECT_EQ(closeCount, 1);
    EXPECT_FALSE(view->busyLayer()->isVisibleTo(view));
    EXPECT_TRUE(view->cancelButton()->isEnabled());
}

TEST_F(DictionarySettingsViewTest, EscapeClosesTheTopmostLayerFirstAndLeavesOnlyWhenNoneIsOpen)
{
    // One skipped row raises a notice, which must still be there after both layers are closed.
    load(numberedDictionaryEntries(3), 1);
    showActive();
    coordinator.requestCardDeletion(0);
    coordinator.presentAddEditor();
    coordinator.updateEditorWrong(QStringLiteral("typed"));
    // Sets the index directly while the editor is open, which puts the confirmation on top of it.
    // The two assertions make sure that both layers really are open.
    coordinator.setPendingCardDeletionIndex(2);
    ASSERT_TRUE(view->deletionLayer()->isVisible());
    ASSERT_TRUE(view->editorLayer()->isVisible());
    const QList<VantroDictionaryEntry> entries = coordinator.entries();

    // Only the confirmation goes. The editor below it keeps the typed text, and the view stays
    // open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(coordinator.pendingCardDeletionIndex());
    ASSERT_TRUE(coordinator.editor());
    EXPECT_EQ(coordinator.editor()->wrong, u"typed");
    EXPECT_EQ(closeCount, 0);

    // The second press drops the editor with its text; nothing is added to the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(coordinator.editor());
    EXPECT_EQ(coordinator.entries(), entries);
    EXPECT_EQ(coordinator.notice(), DictionarySettingsNotice::partialReload(1));
    EXPECT_EQ(closeCount, 0);

    // With no layer open Escape leaves through Cancel, once.
    coordinator.requestCardDeletion(1);
    coordinator.confirmCardDeletion();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closeCount, 1);
    EXPECT_EQ(coordinator.entries(), entries);
}

TEST_F(DictionarySettingsViewTest, ControlSSavesOnlyWithNoDialogOpen)
{
    load(numberedDictionaryEntries(2));
    showActive();
    coordinator.presentEditEditor(0);
    // The editor is open, so the shortcut must do nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    coordinator.setEditor(std::nullopt);
    coordinator.requestCardDeletion(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    // Gives a save that was started by mistake the chance to run. Without this the empty list
    // would prove little, because saving is asynchronous.
    test::drain();
    EXPECT_TRUE(service->savedLists.isEmpty());

    coordinator.setPendingCardDeletionIndex(std::nullopt);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::runUntil([&] { return closeCount == 1; }));
    // Exactly one list was written, and it holds both entries: the dialogs were closed without
    // changing anything.
    EXPECT_EQ(service->savedLists, QList<QList<VantroDictionaryEntry>> { numberedDictionaryEntries(2) });
}

TEST_F(DictionarySettingsViewTest, ReturnIsTheDefaultActionOfTheOpenDialog)
{
    load(numberedDictionaryEntries(2));
    showActive();

    // The confirmation's default is Delete, not Cancel.
    coordinator.requestCardDeletion(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Deleting index 1 of two entries leaves w0, which is the same as a numbered list of one.
    EXPECT_EQ(coordinator.entries(), numberedDictionaryEntries(1));

    // The editor's default is Save, ignored while Save is disabled.
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    QLineEdit* wrong = view->editor()->wrongField()->lineEdit();
    ASSERT_EQ(QApplication::focusWidget(), wrong);
    // Return in the empty field runs Save, whose check fails and disables the button.
    QTest::keyClick(wrong, Qt::Key_Return);
    ASSERT_EQ(coordinator.editor()->validationError, DictionaryEditorValidationError::wrongEmpty);
    EXPECT_FALSE(view->editor()->saveButton()->isEnabled());
    // Save is disabled now, so this press must neither close the editor nor change the error.
    QTest::keyClick(wrong, Qt::Key_Return);
    EXPECT_EQ(coordinator.editor()->validationError, DictionaryEditorValidationError::wrongEmpty);
    // Typing clears the error and enables Save again; without it the final key would be ignored.
    QTest::keyClicks(wrong, QStringLiteral("teh"));
    QTest::keyClicks(view->editor()->correctField()->lineEdit(), QStringLiteral("the"));
    // Enter on the keypad counts the same as Return.
    QTest::keyClick(view->editor()->correctField()->lineEdit(), Qt::Key_Enter);
    EXPECT_FALSE(coordinator.editor());
    EXPECT_EQ(coordinator.entries().first(), dictionaryEntry("teh", "the"));
    // Closing the editor has to hand the focus back to the view, so that later keys reach it.
    EXPECT_EQ(QApplication::focusWidget(), view);
    // With no dialog open Return does nothing.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(closeCount, 0);
    // The editor's Save and the bare Return both leave the service untouched.
    EXPECT_TRUE(service->savedLists.isEmpty());
}

TEST_F(DictionarySettingsViewTest, ACloseActionGivenToTheViewLeadsWhileTheViewExists)
{
    // Declared outside the block because the view's close action holds a reference to it.
    int viewCloses = 0;
    {
        // A second view on the same coordinator. Its close action takes precedence over the one
        // already there for as long as the view lives.
        DictionarySettingsView hosted(coordinator, [&] { ++viewCloses; });
        coordinator.cancel();
        EXPECT_EQ(viewCloses, 1);
        EXPECT_EQ(closeCount, 0);
    }
    // The block has ended and the view is gone. The coordinator must now use the earlier action
    // and not call into the destroyed view, so only closeCount rises.
    coordinator.cancel();
    EXPECT_EQ(viewCloses, 1);
    EXPECT_EQ(closeCount, 1);
}

} // namespace
} // namespace vantro
