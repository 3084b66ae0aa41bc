#pragma once

#include "UI/Appearance.h"
#include "UI/LanguageScope.h"
#include "UI/VantroTheme.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QWidget>
#include <functional>

namespace vantro::test {

// A host that paints the window canvas of the appearance it draws with, without handing a
// palette down to its children: a child that fills itself from the application's palette
// shows as it would in the application (light whatever the appearance), not in the host's
// canvas.
class CanvasHost final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Appearance::resolve(VantroTheme::Palette::canvas(), this));
    }
};

// Saves one PNG of a control per interface language and appearance, on the window canvas with
// a margin around it: "<name>-<language>-<light|dark>.png".
inline void saveControlScreenshots(const QString& name, const std::function<QWidget*(QWidget* host)>& build)
{
    for (VantroLanguage language : allVantroLanguages) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            CanvasHost host;
            Appearance::force(&host, scheme);
            LanguageScope::apply(&host, language);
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
