// The first screens draw every text from the interface faces among the resources and read no
// page of the system's Noto Sans CJK collections (19 MB each; the kernel keeps 64 KiB around
// every page FreeType touches, which made them a sixth of the process's memory at idle). A
// process of its own: any other test drawing a character the interface faces lack maps them.
#include "Product/ProductPresentation.h"
#include "UI/LanguageScope.h"
#include "UI/LoginView.h"
#include "UI/ProductLaunchScreen.h"
#include "UI/VantroFontRegistry.h"
#include "UI/VantroTheme.h"
#include "support/DrawnText.h"
#include "support/MappedLibrary.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>
#include <functional>

namespace vantro {
namespace {

    const QString systemCollections = QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-");

    QStringList mappedSystemCollections()
    {
        QStringList collections;
        for (const QString& file : test::mappedFiles())
            if (file.startsWith(systemCollections))
                collections << file;
        return collections;
    }

    // The glyph runs a text lays out in, as the widget that drew it would.
    QList<QGlyphRun> glyphRunsOf(const test::DrawnText& drawn)
    {
        QTextLayout layout(drawn.text, drawn.font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        return layout.glyphRuns();
    }

    // Every text the screen draws comes from the interface family, each character with a
    // glyph of its own (no missing-glyph box).
    void expectDrawnFromTheInterfaceFaces(QWidget* screen, const QString& name)
    {
        const std::vector<test::DrawnText> texts = test::drawnTexts(screen);
        EXPECT_FALSE(texts.empty()) << name.toStdString();
        for (const test::DrawnText& drawn : texts) {
            for (const QGlyphRun& run : glyphRunsOf(drawn)) {
                EXPECT_EQ(run.rawFont().familyName().toStdString(), VantroTheme::interfaceFontFamily().toStdString())
                    << name.toStdString() << ": \"" << drawn.text.toStdString() << "\"";
                EXPECT_FALSE(run.glyphIndexes().contains(0))
                    << name.toStdString() << ": \"" << drawn.text.toStdString() << "\"";
            }
        }
    }

    struct Screen {
        const char* name;
        std::function<QWidget*(QWidget* host, VantroLanguage language)> build;
    };

    TEST(InterfaceFont, TheFirstScreensReadNothingOfTheSystemCJKCollections)
    {
        try {
            VantroFontRegistry::registerBundledFont();
        } catch (const VantroFontRegistry::RegistrationError& error) {
            FAIL() << "the interface font is not available: " << error.what();
        }
        ASSERT_TRUE(QFile::exists(systemCollections + QStringLiteral("Regular.ttc")))
            << "the system's Noto Sans CJK (fonts-noto-cjk) is what this test keeps out";

        const Screen screens[] = {
            { "launch-loading",
                [](QWidget* host, VantroLanguage) {
                    return new ProductLaunchScreen(ProductLaunchScreen::Kind::loading, {}, host);
                } },
            { "launch-setup-unavailable",
                [](QWidget* host, VantroLanguage) {
                    return new ProductLaunchScreen(ProductLaunchScreen::Kind::setupUnavailable, {}, host);
                } },
            { "login-initial",
                [](QWidget* host, VantroLanguage) {
                    LoginView::State state;
                    state.shortcutDisplayName = QStringLiteral("Fn");
                    return new LoginView(state, {}, host);
                } },
            { "login-incorrect-code",
                [](QWidget* host, VantroLanguage language) {
                    LoginView::State state;
                    state.shortcutDisplayName = QStringLiteral("Fn");
                    state.phone = QStringLiteral("138 1234 5678");
                    state.verificationCode = QStringLiteral("123 456");
                    state.resendSecondsRemaining = 59;
                    state.presentation = ProductPresentation::login(state.phone, state.verificationCode, true,
                        true, LoginFeedback::verificationIncorrect(2), false, language);
                    return new LoginView(state, {}, host);
                } },
        };
        for (VantroLanguage language : allVantroLanguages) {
            for (const Screen& screen : screens) {
                const QString name = QStringLiteral("%1-%2").arg(QString::fromUtf8(screen.name), rawValue(language));
                QWidget host;
                LanguageScope::apply(&host, language);
                QWidget* view = screen.build(&host, language);
                host.resize(view->size());
                host.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << name.toStdString();
                // Drawn for real, so every glyph the screen shows is rasterised.
                EXPECT_FALSE(host.grab().isNull());
                expectDrawnFromTheInterfaceFaces(&host, name);
            }
        }
        EXPECT_EQ(mappedSystemCollections().join(u' ').toStdString(), "");

        // What the faces lack still draws, from the system's collection: the check above sees it.
        const QFont body = VantroTheme::body();
        const test::DrawnText rare { QStringLiteral("鼎"), body };
        ASSERT_EQ(glyphRunsOf(rare).size(), 1);
        EXPECT_EQ(glyphRunsOf(rare).first().rawFont().familyName().toStdString(), VantroTheme::fontFamily().toStdString());
        EXPECT_FALSE(mappedSystemCollections().isEmpty());
    }

} // namespace
} // namespace vantro
