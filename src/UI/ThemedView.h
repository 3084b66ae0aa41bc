#pragma once

#include "UI/Appearance.h"
#include "UI/ThemeColor.h"
#include "Support/VantroLanguage.h"
#include "UI/LanguageScope.h"

#include <QWidget>

namespace vantro {

// Base of the application's views: reads the interface language of the nearest language scope
// and the appearance it draws with, and calls applyTexts() / applyAppearance() again whenever
// either may have changed (language switch, moved to another tree, desktop appearance change).
class ThemedView : public QWidget {
    Q_OBJECT

public:
    explicit ThemedView(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

    VantroLanguage language() const { return LanguageScope::languageOf(this); }
    ColorScheme colorScheme() const { return Appearance::colorSchemeOf(this); }
    QColor color(const ThemeColor& colour) const { return colour.resolve(colorScheme()); }
    QString text(const QString& chinese, const QString& english) const
    {
        return vantroText(language(), chinese, english);
    }

protected:
    // Chooses every language-dependent text again.
    virtual void applyTexts() { }
    // Re-resolves colours held outside paintEvent (child widgets' palettes).
    virtual void applyAppearance() { }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
            applyTexts();
        if (event->type() == Appearance::changeEventType() || event->type() == QEvent::ParentChange) {
            applyAppearance();
            update();
        }
        return QWidget::event(event);
    }
};

} // namespace vantro
