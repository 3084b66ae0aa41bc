#pragma once

#include "UI/Appearance.h"
#include "UI/LanguageScope.h"
#include "UI/VantroTheme.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <functional>

namespace vantro::test {

// Saves one PNG of a control per interface language and appearance, on the window canvas with
// a margin around it: "<name>-<language>-<light|dark>.png".
inline void saveControlScreenshots(const QString& name, const std::function<QWidget*(QWidget* host)>& build)
{
    for (VantroLanguage language : allVantroLanguages) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            QWidget host;
            Appearance::force(&host, scheme);
            LanguageScope::apply(&host, language);
            QPalette palette = host.palette();
            palette.setColor(QPalette::Window, VantroTheme::Palette::canvas().resolve(scheme));
            host.setPalette(palette);
            host.setAutoFillBackground(true);
            QWidget* control = build(&host);
            control->move(24, 24);
            host.resize(control->width() + 48, control->height() + 48);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            const QString file = QStringLiteral("%1-%2-%3")
                                     .arg(name, rawValue(language),
                                         scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_FALSE(saveWidgetScreenshot(&host, file).isEmpty()) << file.toStdString();
        }
    }
}

} // namespace vantro::test
