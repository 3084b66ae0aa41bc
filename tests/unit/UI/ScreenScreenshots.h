#pragma once

#include "UI/Appearance.h"
#include "UI/LanguageScope.h"
#include "support/EventLoop.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace vantro::test {

// Whether an animation under `root` is still running towards its end (an endless one, such as
// a spinner, never ends and is drawn wherever it has got to).
inline bool hasFiniteAnimationRunning(const QObject* root)
{
    const QList<QAbstractAnimation*> animations = root->findChildren<QAbstractAnimation*>();
    return std::ranges::any_of(animations, [](const QAbstractAnimation* animation) {
        return animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1;
    });
}

// Saves one PNG of a whole screen per interface language and appearance:
// "<name>-<language>-<light|dark>.png". `build` puts the screen into the host it is given.
inline void saveScreenScreenshots(const QString& name, const std::function<QWidget*(QWidget* host)>& build)
{
    for (VantroLanguage language : allVantroLanguages) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            QWidget host;
            Appearance::force(&host, scheme);
            LanguageScope::apply(&host, language);
            QWidget* screen = build(&host);
            host.resize(screen->size());
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            // Fades of feedback elements finish before the picture is taken.
            ASSERT_TRUE(runUntil([&] { return !hasFiniteAnimationRunning(&host); }));
            drain();
            const QString file
                = QStringLiteral("%1-%2-%3")
                      .arg(name, rawValue(language),
                          scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_FALSE(saveWidgetScreenshot(&host, file).isEmpty()) << file.toStdString();
        }
    }
}

} // namespace vantro::test
