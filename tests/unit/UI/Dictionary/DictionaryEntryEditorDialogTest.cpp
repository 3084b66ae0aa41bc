/*
 * Drives the entry editor and the delete confirmation inside a dictionary view, partly by clicks
 * and keys and partly by calls on the coordinator, and reads the result from both sides. The
 * coordinator holds the open editor's state and the pending deletion index; the dialogs follow
 * these, and setting either to nullopt closes its dialog. Tests that need keyboard focus call
 * showActive() first, while the others work on a view they never show. Changes confirmed in a
 * dialog alter only the coordinator's list and do not reach the service.
 */
#include "DictionarySurfaceFixture.h"

#include "UI/Dictionary/DictionaryActionButton.h"
#include "UI/Dictionary/DictionaryDeleteConfirmation.h"
#include "UI/Dictionary/DictionaryEditorField.h"
#include "UI/Dictionary/DictionaryEntryCard.h"
#include "UI/Dictionary/DictionaryEntryEditorDialog.h"
#include "UI/Dictionary/DictionaryIconButton.h"
#include "UI/Dictionary/DictionaryToggle.h"
#include "UI/TextLabel.h"
#include "UI/VantroTheme.h"

#include <QLineEdit>

namespace vantro {
namespace {

using test::dictionaryEntry;
using test::DictionarySurfaceFixture;
using test::numberedDictionaryEntries;

// The accessors ask the view on each call instead of keeping pointers of their own.
class DictionaryEntryEditorDialogTest : public DictionarySurfaceFixture {
protected:
    DictionaryEntryEditorDialog* dialog() const { return view->editor(); }
    DictionaryEditorField* wrong() const { return dialog()->wrongField(); }
    DictionaryEditorField* correct() const { return dialog()->correctField(); }
};

TEST_F(DictionaryEntryEditorDialogTest, LayoutObjectNamesAndTextsInBothLanguages)
{
    // The literals are UTF-8 bytes, so each comparison goes through QString::fromUtf8().
    struct Texts {
        VantroLanguage language;
        const char* addTitle;
        const char* editTitle;
        const char* toggle;
        const char* wrongLabel;
        const char* correctLabel;
        const char* wrongPrompt;
        const char* correctPrompt;
        const char* remove;
        const char* confirm;
        const char* cancel;
        const char* save;
    };
    const Texts cases[] = {
        { VantroLanguage::simplifiedChinese, "添加词条", "编辑词条", "启用此词条", "识别结果中的错误词",
            "固定替换为正确词", "请输入错误词", "请输入正确词", "删除", "确认删除", "取消", "保存" },
        { VantroLanguage::english, "Add Entry", "Edit Entry", "Enable this entry",
            "Incorrect recognized word", "Replace with correct word", "Enter incorrect word",
            "Enter correct word", "Delete", "Confirm", "Cancel", "Save" },
    };
    load(numberedDictionaryEntries(2));
    EXPECT_EQ(dialog()->size(), QSize(640, 280));
    EXPECT_EQ(wrong()->lineEdit()->objectName(), u"dictionary.editor.wrong");
    EXPECT_EQ(correct()->lineEdit()->objectName(), u"dictionary.editor.correct");
    EXPECT_EQ(dialog()->errorLabel()->objectName(), u"dictionary.editor.error");
    EXPECT_EQ(dialog()->deleteButton()->objectName(), u"dictionary.editor.delete");
    EXPECT_EQ(dialog()->title()->pos(), QPoint(32, 32));
    // The right edge is 556 + 52 = 608, which leaves the same margin of 32 as on the left of the
    // 640 wide dialog.
    EXPECT_EQ(dialog()->toggle()->geometry(), QRect(556, 34, 52, 28));
    EXPECT_EQ(dialog()->wrongLabel()->geometry().topLeft(), QPoint(32, 96));
    EXPECT_EQ(dialog()->correctLabel()->geometry().topLeft(), QPoint(356, 96));
    EXPECT_EQ(wrong()->geometry(), QRect(32, 129, 252, 42));
    // The two columns span 32 to 284 and 356 to 608, so 72 lie between them and both outer margins
    // are 32.
    EXPECT_EQ(correct()->geometry(), QRect(356, 129, 252, 42));
    EXPECT_EQ(dialog()->errorLabel()->pos(), QPoint(32, 176));
    EXPECT_EQ(dialog()->deleteButton()->geometry(), QRect(32, 206, 88, 42));
    EXPECT_EQ(dialog()->cancelButton()->geometry(), QRect(432, 206, 88, 42));
    // Cancel ends at 432 + 88 = 520, 8 before Save. All three buttons end at 206 + 42 = 248, 32
    // above the bottom of the dialog.
    EXPECT_EQ(dialog()->saveButton()->geometry(), QRect(528, 206, 88, 42));

    for (const Texts& c : cases) {
        setLanguage(c.language);
        coordinator.presentAddEditor();
        EXPECT_EQ(dialog()->title()->text(), QString::fromUtf8(c.addTitle));
        // isVisibleTo() tells whether the button would show if the dialog did, so the answer holds
        // even though no window is on screen. A new entry has nothing to delete.
        EXPECT_FALSE(dialog()->deleteButton()->isVisibleTo(dialog()));
        EXPECT_EQ(dialog()->toggle()->label(), QString::fromUtf8(c.toggle));
        EXPECT_EQ(dialog()->wrongLabel()->text(), QString::fromUtf8(c.wrongLabel));
        EXPECT_EQ(dialog()->correctLabel()->text(), QString::fromUtf8(c.correctLabel));
        EXPECT_EQ(wrong()->lineEdit()->placeholderText(), QString::fromUtf8(c.wrongPrompt));
        EXPECT_EQ(correct()->lineEdit()->placeholderText(), QString::fromUtf8(c.correctPrompt));
        EXPECT_EQ(dialog()->cancelButton()->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(dialog()->saveButton()->text(), QString::fromUtf8(c.save));
        EXPECT_EQ(dialog()->saveButton()->style(), DictionaryActionButton::Style::primary);

        // Replaces the open add editor directly, without closing it first. Index 1 is the second
        // numbered entry, w1 and c1.
        coordinator.presentEditEditor(1);
        EXPECT_EQ(dialog()->title()->text(), QString::fromUtf8(c.editTitle));
        EXPECT_EQ(wrong()->lineEdit()->text(), u"w1");
        EXPECT_EQ(correct()->lineEdit()->text(), u"c1");
        EXPECT_TRUE(dialog()->deleteButton()->isVisibleTo(dialog()));
        EXPECT_EQ(dialog()->deleteButton()->style(), DictionaryActionButton::Style::destructive);
        EXPECT_EQ(dialog()->deleteButton()->text(), QString::fromUtf8(c.remove));
        // The first request only arms the deletion and changes the label; a second one would
        // remove the entry.
        coordinator.requestEditorDeletion();
        EXPECT_EQ(dialog()->deleteButton()->text(), QString::fromUtf8(c.confirm));
        // Closes the editor so that the next language starts without an armed deletion.
        coordinator.setEditor(std::nullopt);
    }
    // The editor's title and the card's edit label differ only in English.
    EXPECT_EQ(view->cards().at(0)->editButton()->accessibleName(), u"Edit entry");
}

TEST_F(DictionaryEntryEditorDialogTest, SavingEmptyFieldsShowsTheMessageMarksTheWrongFieldAndTypingClearsIt)
{
    for (const VantroLanguage language : allVantroLanguages) {
        setLanguage(language);
        // The view must be in an active window, or the focus checks below could not hold.
        showActive();
        QTest::mouseClick(view->addButton(), Qt::LeftButton);
        // On opening the wrong-term field has the focus and the focus border.
        ASSERT_TRUE(wrong()->hasInputFocus());
        EXPECT_EQ(wrong()->borderColor(), VantroTheme::Palette::fieldFocus().resolve(view->colorScheme()));
        EXPECT_EQ(wrong()->borderWidth(), 2);
        EXPECT_EQ(correct()->borderColor(), VantroTheme::Palette::fieldBorder().resolve(view->colorScheme()));
        EXPECT_EQ(correct()->borderWidth(), 1);

        // Both fields are empty, yet only the wrong term is reported: it is checked before the
        // correct one.
        QTest::mouseClick(dialog()->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog()->errorLabel()->isVisibleTo(dialog()));
        EXPECT_EQ(dialog()->errorLabel()->text(),
            vantroText(language, QStringLiteral("请输入错误词"), QStringLiteral("Enter the wrong term")));
        EXPECT_TRUE(wrong()->isInvalid());
        EXPECT_EQ(
            wrong()->borderColor(), VantroTheme::Palette::dictionaryDanger().resolve(view->colorScheme()));
        EXPECT_EQ(wrong()->borderWidth(), 2);
        EXPECT_FALSE(correct()->isInvalid());
        EXPECT_FALSE(dialog()->saveButton()->isEnabled());

        // The text goes into the other field and the wrong term stays empty. Any text edit drops
        // the message and enables Save again; the terms are judged anew at the next Save.
        QTest::keyClicks(correct()->lineEdit(), QStringLiteral("x"));
        EXPECT_FALSE(dialog()->errorLabel()->isVisibleTo(dialog()));
        EXPECT_FALSE(wrong()->isInvalid());
        EXPECT_TRUE(dialog()->saveButton()->isEnabled());
        QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(coordinator.editor());
        EXPECT_FALSE(view->editorLayer()->isVisibleTo(view));
    }
}

TEST_F(DictionaryEntryEditorDialogTest, EachValidationFailureMarksItsFields)
{
    // One rejected pair of terms, the message it gives and which of the two fields turn invalid.
    struct Case {
        QString wrong;
        QString correct;
        const char* message;
        bool wrongInvalid;
        bool correctInvalid;
    };
    // The too long and the line break messages do not say which term is at fault, so both fields
    // are marked even though only the wrong term breaks the rule here. A length of 101 is the
    // first above the limit of 100.
    const Case cases[] = {
        { "", "x", "请输入错误词", true, false },
        { "x", "", "请输入正确词", false, true },
        { "same", "same", "错误词和正确词不能相同", true, true },
        { QString(101, QLatin1Char('a')), "x", "每个词最多 100 个字符", true, true },
        { "w0", "other", "该错误词已存在，请编辑原词条", true, false },
        { "a\tb\u2029", "x", "词条不能包含换行", true, true },
    };
    // Supplies the entry w0, which the duplicate case needs in order to fail.
    load(numberedDictionaryEntries(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        coordinator.presentAddEditor();
        // The terms go straight to the coordinator and not through the line edits, so the tab and
        // the paragraph separator U+2029 arrive exactly as written.
        coordinator.updateEditorWrong(c.wrong);
        coordinator.updateEditorCorrect(c.correct);
        // A rejected confirmation keeps the editor open with its error, which the checks below
        // read.
        coordinator.confirmEditor();
        EXPECT_EQ(dialog()->errorLabel()->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(wrong()->isInvalid(), c.wrongInvalid);
        EXPECT_EQ(correct()->isInvalid(), c.correctInvalid);
        EXPECT_FALSE(dialog()->saveButton()->isEnabled());

        // The switch keeps the message and Save stays disabled.
        QTest::mouseClick(dialog()->toggle(), Qt::LeftButton);
        // A new entry starts enabled, so one click turns it off. The state changes in the
        // coordinator and comes back to the switch.
        EXPECT_FALSE(coordinator.editor()->isEnabled);
        EXPECT_FALSE(dialog()->toggle()->isOn());
        EXPECT_EQ(dialog()->toggle()->accessibleDescription(), u"0");
        EXPECT_TRUE(dialog()->errorLabel()->isVisibleTo(dialog()));
        EXPECT_FALSE(dialog()->saveButton()->isEnabled());
        coordinator.setEditor(std::nullopt);
    }
}

TEST_F(DictionaryEntryEditorDialogTest, DeletingFromTheEditorTakesTwoPresses)
{
    load(numberedDictionaryEntries(3));
    // The middle one of three entries, so that removing a wrong neighbour would show in the list
    // compared below.
    QTest::mouseClick(view->cards().at(1)->editButton(), Qt::LeftButton);
    QTest::mouseClick(dialog()->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(coordinator.editor()->isDeleteConfirmationPresented);
    // The first press must leave the list alone.
    EXPECT_EQ(coordinator.entries().size(), 3);
    // The same button now acts as the confirmation: it removes w1 and closes the editor in one
    // step.
    QTest::mouseClick(dialog()->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(coordinator.editor());
    EXPECT_EQ(coordinator.entries(),
        (QList<VantroDictionaryEntry> { dictionaryEntry("w0", "c0"), dictionaryEntry("w2", "c2") }));
    EXPECT_EQ(view->cards().size(), 2);
}

TEST_F(DictionaryEntryEditorDialogTest, TypingReachesTheCoordinatorAndSaveAddsTheEntryFirst)
{
    load(numberedDictionaryEntries(2));
    showActive();
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    // The spaces around the term are deliberate: they must survive typing and saving, because
    // terms are not trimmed.
    QTest::keyClicks(wrong()->lineEdit(), QStringLiteral(" teh "));
    QTest::keyClicks(correct()->lineEdit(), QStringLiteral("the"));
    EXPECT_EQ(coordinator.editor()->wrong, u" teh ");
    EXPECT_EQ(coordinator.editor()->correct, u"the");
    // Turns the new entry off, which is the false expected in the saved entry.
    QTest::mouseClick(dialog()->toggle(), Qt::LeftButton);
    QTest::mouseClick(dialog()->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(coordinator.editor());
    // New entries go to the front of the list, before w0.
    EXPECT_EQ(coordinator.entries().first(), dictionaryEntry(" teh ", "the", false));
    // The editor's Save changes only the list in memory. The service is asked to write when the
    // whole list is saved.
    EXPECT_TRUE(service->savedLists.isEmpty());
}

// While an operation runs the open dialogs take no input: nothing typed can be dropped.
TEST_F(DictionaryEntryEditorDialogTest, WhileBusyTheDialogsAreDisabled)
{
    load(numberedDictionaryEntries(2));
    coordinator.presentEditEditor(0);
    // Sets the index while the editor is open, so one held reload covers both dialogs.
    coordinator.setPendingCardDeletionIndex(1);
    test::Gate gate;
    // The gate has to be in place before the reload starts, or the operation could run through
    // without a busy state to look at.
    holdOperations(gate);
    QCoro::Task<> reloading = coordinator.reload();
    // Runs the event loop until the reload is stopped at the gate. From there the busy state stays
    // until the gate opens.
    ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));
    for (QWidget* control : std::initializer_list<QWidget*> { dialog()->toggle(), wrong(), correct(),
             dialog()->deleteButton(), dialog()->cancelButton(), dialog()->saveButton() })
        EXPECT_FALSE(control->isEnabled());
    EXPECT_FALSE(view->deleteConfirmation()->isEnabled());
    gate.open();
    // The gate is a local object, so the reload has to finish before the test returns.
    test::runUntilFinished(std::move(reloading));
    EXPECT_TRUE(view->deleteConfirmation()->isEnabled());
}

TEST_F(DictionaryEntryEditorDialogTest, TheConfirmationShowsTheEntryOnOneLineCutInTheMiddle)
{
    struct Texts {
        VantroLanguage language;
        const char* title;
        const char* explanation;
        const char* cancel;
        const char* remove;
    };
    const Texts cases[] = {
        { VantroLanguage::simplifiedChinese, "删除这个词条？", "删除后，这条固定纠正规则将不再生效。", "取消",
            "删除" },
        { VantroLanguage::english, "Delete this entry?",
            "After deletion, this fixed correction will no longer apply.", "Cancel", "Delete" },
    };
    // Both terms are exactly 100 characters, the longest the editor accepts. The final exclamation
    // mark makes the end of the text recognisable after the cut.
    const QString longWrong = QString(100, QLatin1Char('w'));
    const QString longCorrect = QString(99, QLatin1Char('c')) + QLatin1Char('!');
    load({ dictionaryEntry("teh", "the"), dictionaryEntry(longWrong, longCorrect) });
    DictionaryDeleteConfirmation* confirmation = view->deleteConfirmation();
    for (const Texts& c : cases) {
        setLanguage(c.language);
        coordinator.requestCardDeletion(0);
        EXPECT_EQ(confirmation->size(), QSize(400, 240));
        EXPECT_EQ(confirmation->title()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(confirmation->explanation()->text(), QString::fromUtf8(c.explanation));
        // The column is centred in the 240 high dialog, 16 between its parts.
        EXPECT_EQ(confirmation->title()->x(), 32);
        // The space above the title equals the space below the buttons. An odd remainder cannot be
        // split evenly, hence the tolerance of 1.
        EXPECT_NEAR(
            confirmation->title()->y(), 240 - confirmation->deleteButton()->geometry().bottom() - 1, 1);
        // QRect::bottom() is the last row inside the rectangle. With a top of 10 and a height of
        // 20 it is 29, so 1 is added to reach the true edge before the gap.
        EXPECT_EQ(confirmation->explanation()->y(), confirmation->title()->geometry().bottom() + 1 + 16);
        EXPECT_EQ(confirmation->entryFrame().y(), confirmation->explanation()->geometry().bottom() + 1 + 16);
        EXPECT_EQ(confirmation->deleteButton()->y(), confirmation->entryFrame().bottom() + 1 + 16);
        // The dialog's 400 less a margin of 32 on each side.
        EXPECT_EQ(confirmation->explanation()->width(), 336);
        EXPECT_EQ(confirmation->entryFrame().size(), QSize(336, 36));
        EXPECT_EQ(confirmation->entryText(), QString::fromUtf8("teh  \u2192  the"));
        // The short entry fits, so nothing may be cut from it.
        EXPECT_EQ(confirmation->displayedEntryText(), confirmation->entryText());
        EXPECT_EQ(confirmation->cancelButton()->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(confirmation->deleteButton()->text(), QString::fromUtf8(c.remove));
        EXPECT_EQ(confirmation->deleteButton()->style(), DictionaryActionButton::Style::destructive);
        // Delete ends 32 from the right edge, Cancel 8 before it; both inside the dialog.
        EXPECT_EQ(confirmation->deleteButton()->geometry().right() + 1, 400 - 32);
        EXPECT_EQ(
            confirmation->cancelButton()->geometry().right() + 1 + 8, confirmation->deleteButton()->x());

        // Moves the open confirmation on to the long entry without closing it; the text has to be
        // worked out again.
        coordinator.requestCardDeletion(1);
        const QString shown = confirmation->displayedEntryText();
        // Start and end both survive and the ellipsis U+2026 stands between them, so the user can
        // still recognise both terms.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("www")));
        EXPECT_TRUE(shown.endsWith(QStringLiteral("c!")));
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        // Measured in the 13 pixel medium font; the cut text may be no wider than the frame of
        // 336.
        EXPECT_LE(QFontMetricsF(VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 13))
                      .horizontalAdvance(shown),
            336);
        // Withdraws the request and leaves both entries in place for the next language.
        coordinator.setPendingCardDeletionIndex(std::nullopt);
    }
}

TEST_F(DictionaryEntryEditorDialogTest, AnOpenMessageAndTitleFollowALanguageSwitch)
{
    load(numberedDictionaryEntries(1));
    coordinator.presentEditEditor(0);
    // Emptying the wrong term of an existing entry makes the confirmation fail, which leaves a
    // message open during the switch.
    coordinator.updateEditorWrong(QString());
    coordinator.confirmEditor();
    EXPECT_EQ(dialog()->title()->text(), u"编辑词条");
    EXPECT_EQ(dialog()->errorLabel()->text(), u"请输入错误词");
    // No step between here and the checks touches the coordinator, so the open editor has to renew
    // its texts on the language change alone.
    setLanguage(VantroLanguage::english);
    EXPECT_EQ(dialog()->title()->text(), u"Edit Entry");
    EXPECT_EQ(dialog()->errorLabel()->text(), u"Enter the wrong term");
    EXPECT_EQ(dialog()->deleteButton()->text(), u"Delete");
}

// The dialogs are modal: Tab never reaches the cards or the footer below them.
TEST_F(DictionaryEntryEditorDialogTest, TabCyclesWithinTheOpenDialog)
{
    load(numberedDictionaryEntries(2));
    showActive();
    coordinator.presentEditEditor(0);
    QSet<QWidget*> reached;
    // The edit dialog shows six controls: the switch, two fields, Delete, Cancel and Save. With
    // one stop each, twelve presses go round twice and so pass the point where focus could escape.
    for (int press = 0; press < 12; ++press) {
        // The key goes to whichever widget has the focus at that moment, as a real key press
        // would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
        ASSERT_TRUE(dialog()->isAncestorOf(QApplication::focusWidget()));
    }
    EXPECT_TRUE(reached.contains(correct()->lineEdit()));
    EXPECT_TRUE(reached.contains(dialog()->saveButton()));
    // Closes the editor so that the second part meets the confirmation alone.
    coordinator.setEditor(std::nullopt);

    coordinator.requestCardDeletion(1);
    for (int press = 0; press < 4; ++press) {
        // Goes backwards this time. With Cancel and Delete as the only buttons, four presses wrap
        // round at the front of the chain too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(view->deleteConfirmation()->isAncestorOf(QApplication::focusWidget()));
    }
}

} // namespace
} // namespace vantro
