/*
 * Checks how the interface language is named, chosen and spread through a widget tree, and how a
 * phone number is masked for display. LanguageScope::apply attaches a scope to a root widget;
 * views below it take their language from the nearest scope and pick one of two texts in
 * applyTexts. A small probe view records the text and counts the picks, which shows that a switch
 * reaches open views once and that a nested scope shields its own. The widgets are real, so a
 * QApplication must exist.
 */
#include "UI/VantroAccountDisplay.h"
#include "Support/VantroLanguage.h"
#include "UI/LanguageScope.h"
#include "UI/ThemedView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vantro {
namespace {

    TEST(VantroLanguage, RawValuesRoundTripAndNothingElseIsALanguage)
    {
        // Comparing whole arrays fixes the order of the languages as well as their number.
        EXPECT_EQ(allVantroLanguages, (std::array { VantroLanguage::simplifiedChinese, VantroLanguage::english }));
        EXPECT_EQ(rawValue(VantroLanguage::simplifiedChinese), QStringLiteral("zh-Hans"));
        EXPECT_EQ(rawValue(VantroLanguage::english), QStringLiteral("en"));
        EXPECT_EQ(vantroLanguageFromRawValue(QStringLiteral("zh-Hans")), VantroLanguage::simplifiedChinese);
        EXPECT_EQ(vantroLanguageFromRawValue(QStringLiteral("en")), VantroLanguage::english);
        // Matching is exact, with no case folding, trimming or fallback by region: "zh-CN" and
        // "en-US" give nothing, not the nearest language.
        for (const char* other : { "zh-hans", "ZH-HANS", "EN", "En", "", " en", "en ", "zh", "zh-CN", "en-US" })
            EXPECT_EQ(vantroLanguageFromRawValue(QString::fromUtf8(other)), std::nullopt) << other;
    }

    TEST(VantroLanguage, TextChoiceIsEnglishOnlyForEnglish)
    {
        EXPECT_EQ(vantroText(VantroLanguage::english, QStringLiteral("关闭"), QStringLiteral("Close")), u"Close");
        EXPECT_EQ(vantroText(VantroLanguage::simplifiedChinese, QStringLiteral("关闭"), QStringLiteral("Close")), u"关闭");
    }

    // A view with one text that counts how often it chose it.
    class GreetingView final : public ThemedView {
    public:
        explicit GreetingView(QWidget* parent = nullptr)
            : ThemedView(parent)
        {
            // While the base constructor runs, a virtual call cannot reach this override, so the
            // first text is chosen here. The members below are already initialised by then, so the
            // count is not reset afterwards.
            applyTexts();
        }
        QString shown;
        int applications = 0;

    protected:
        void applyTexts() override
        {
            shown = text(QStringLiteral("你好"), QStringLiteral("Hello"));
            ++applications;
        }
    };

    TEST(LanguageScope, ViewsOutsideEveryScopeShowChinese)
    {
        QWidget root;
        GreetingView view(&root);
        GreetingView alone;
        EXPECT_EQ(LanguageScope::nearest(&view), nullptr);
        EXPECT_EQ(view.language(), VantroLanguage::simplifiedChinese);
        EXPECT_EQ(view.shown, u"你好");
        EXPECT_EQ(alone.shown, u"你好");
        // A null widget is accepted and gets the same default as a view outside a scope.
        EXPECT_EQ(LanguageScope::languageOf(nullptr), VantroLanguage::simplifiedChinese);
    }

    TEST(LanguageScope, ScopeSetsTheLocaleOfItsTree)
    {
        QWidget root;
        QWidget child(&root);
        LanguageScope* scope = LanguageScope::apply(&root, VantroLanguage::english);
        EXPECT_EQ(scope->locale().language(), QLocale::English);
        // `child` has no locale of its own, so it takes the one set on its parent.
        EXPECT_EQ(child.locale().language(), QLocale::English);
        EXPECT_EQ(rawValue(scope->language()), u"en");

        // A second apply on the same root returns the existing scope with its language changed, so
        // pointers to it stay valid.
        EXPECT_EQ(LanguageScope::apply(&root, VantroLanguage::simplifiedChinese), scope) << "one scope per root";
        EXPECT_EQ(child.locale().language(), QLocale::Chinese);
        EXPECT_EQ(child.locale().script(), QLocale::SimplifiedHanScript);
        EXPECT_EQ(rawValue(scope->language()), u"zh-Hans");
    }

    TEST(LanguageScope, SwitchReTextsAnOpenViewAndAnOpenSheet)
    {
        QWidget window;
        LanguageScope* scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
        auto* view = new GreetingView(&window);
        // A sheet: its own window, child of the main window.
        auto* sheet = new QWidget(&window, Qt::Sheet);
        // Puts a plain widget between the sheet and the view, so the switch has to travel through
        // the sheet's tree. By default Qt does not pass a locale on to a child that is a window,
        // so reaching this view takes more than ordinary inheritance.
        auto* deep = new QWidget(sheet);
        auto* sheetView = new GreetingView(deep);
        window.show();
        sheet->show();
        ASSERT_EQ(view->shown, u"你好");
        ASSERT_EQ(sheetView->shown, u"你好");

        QSignalSpy changes(scope, &LanguageScope::languageChanged);
        // Taken after the windows are shown, so that picks made during construction or showing do
        // not count towards the switch.
        const int viewBefore = view->applications;
        const int sheetBefore = sheetView->applications;
        scope->setLanguage(VantroLanguage::english);
        EXPECT_EQ(view->shown, u"Hello");
        EXPECT_EQ(sheetView->shown, u"Hello");
        EXPECT_EQ(view->applications, viewBefore + 1) << "one re-text per switch";
        EXPECT_EQ(sheetView->applications, sheetBefore + 1);
        // Stops here if the count is wrong, as the next line reads the first entry.
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.at(0).at(0).value<VantroLanguage>(), VantroLanguage::english);

        // Setting the same language again changes nothing and re-texts nothing.
        scope->setLanguage(VantroLanguage::english);
        EXPECT_EQ(changes.size(), 1);
        EXPECT_EQ(view->applications, viewBefore + 1);

        scope->setLanguage(VantroLanguage::simplifiedChinese);
        EXPECT_EQ(view->shown, u"你好");
        EXPECT_EQ(sheetView->shown, u"你好");
    }

    TEST(LanguageScope, NestedScopeKeepsItsOwnLanguage)
    {
        QWidget window;
        LanguageScope* outer = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
        auto* sheet = new QWidget(&window, Qt::Sheet);
        // Applied before the view below is created, so that its constructor already finds this
        // scope. The search upwards from `document` meets the sheet's scope first, while `outside`
        // goes straight to the window's.
        LanguageScope::apply(sheet, VantroLanguage::english);
        auto* document = new GreetingView(sheet);
        auto* outside = new GreetingView(&window);
        EXPECT_EQ(document->shown, u"Hello");
        EXPECT_EQ(outside->shown, u"你好");

        // Ends on Chinese on purpose: a switch that leaked into the sheet would leave `document`
        // in Chinese, not English.
        outer->setLanguage(VantroLanguage::english);
        outer->setLanguage(VantroLanguage::simplifiedChinese);
        EXPECT_EQ(document->shown, u"Hello");
        EXPECT_EQ(outside->shown, u"你好");
    }

    TEST(LanguageScope, ViewMovedIntoAScopeTakesItsLanguage)
    {
        QWidget window;
        LanguageScope::apply(&window, VantroLanguage::english);
        GreetingView view;
        ASSERT_EQ(view.shown, u"你好");
        // The new parent alone must trigger the re-text, as no language is set afterwards. `view`
        // is declared after `window`, so it is destroyed first and detaches itself before the
        // window deletes its children.
        view.setParent(&window);
        EXPECT_EQ(view.shown, u"Hello");
    }

    TEST(VantroAccountDisplay, MaskedPhone)
    {
        // In these cases a number is masked when, without its separators and a +86 prefix, it is
        // eleven ASCII digits starting with 1 and then 3 or 9. The first three and last four
        // digits stay: 13812345678 becomes 138****5678. Input that does not fit loses its
        // surrounding white space and is otherwise shown as it is, so " 11012345678 " keeps all
        // its digits. A text that is already masked still loses a +86 prefix.
        const std::vector<std::pair<QString, QString>> cases = {
            { QStringLiteral("13812345678"), QStringLiteral("138****5678") },
            { QStringLiteral("+8613812345678"), QStringLiteral("138****5678") },
            { QStringLiteral("+86 138 1234 5678"), QStringLiteral("138****5678") },
            { QStringLiteral("  13812345678\n"), QStringLiteral("138****5678") },
            { QStringLiteral("138-1234-5678"), QStringLiteral("138****5678") },
            { QStringLiteral("(138) 1234-5678"), QStringLiteral("138****5678") },
            { QStringLiteral("19912345678"), QStringLiteral("199****5678") },
            // Already masked by the service: not a number, shown unchanged.
            { QStringLiteral("138****5678"), QStringLiteral("138****5678") },
            { QStringLiteral("+86 138****5678"), QStringLiteral("138****5678") },
            { QStringLiteral("+86138****5678"), QStringLiteral("138****5678") },
            { QString(), QString() },
            { QStringLiteral("   \t\n "), QString() },
            // Second digit 0, 1 or 2; non-ASCII digits; wrong length; bare 86 prefix.
            { QStringLiteral("10012345678"), QStringLiteral("10012345678") },
            { QStringLiteral(" 11012345678 "), QStringLiteral("11012345678") },
            { QStringLiteral("12012345678"), QStringLiteral("12012345678") },
            { QStringLiteral("１３８12345678"), QStringLiteral("１３８12345678") },
            { QStringLiteral("1381234567a"), QStringLiteral("1381234567a") },
            { QStringLiteral("1381234567"), QStringLiteral("1381234567") },
            { QStringLiteral("8613812345678"), QStringLiteral("8613812345678") },
            { QStringLiteral("23812345678"), QStringLiteral("23812345678") },
        };
        for (const auto& [input, expected] : cases)
            EXPECT_EQ(VantroAccountDisplay::maskedPhone(input), expected) << input.toStdString();
    }

} // namespace
} // namespace vantro
