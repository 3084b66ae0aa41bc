#pragma once

#include "Support/VantroLanguage.h"

#include <QLocale>
#include <QObject>
#include <QPointer>

class QWidget;

namespace vantro {

// The interface language of one widget tree, the way an environment value reaches every view
// below the root that sets it. A scope is attached to a root widget (a window, a sheet, a popup);
// every widget below it, child windows included, reads its language from the nearest scope
// above it, and a widget below no scope reads Simplified Chinese.
//
// Changing the language sets the root's locale ("en" or "zh-Hans") and sends QEvent::LanguageChange
// to every widget whose nearest scope is this one, so live views choose their texts again at once.
// A nested scope (a sheet showing a document in its own language) keeps its own language.
class LanguageScope : public QObject {
    Q_OBJECT

public:
    // Attaches a scope to root (or reuses the one already there) and sets its language.
    static LanguageScope* apply(QWidget* root, VantroLanguage language);
    // The scope attached directly to this widget, if any.
    static LanguageScope* attachedTo(const QWidget* widget);
    // The nearest scope at or above the widget, if any.
    static LanguageScope* nearest(const QWidget* widget);
    // The language a widget shows: its nearest scope's, or Simplified Chinese below none.
    static VantroLanguage languageOf(const QWidget* widget);

    VantroLanguage language() const { return m_language; }
    QLocale locale() const { return QLocale(rawValue(m_language)); }
    QWidget* root() const;

    // Emits languageChanged and re-texts the scope's widgets when the language differs.
    void setLanguage(VantroLanguage language);

Q_SIGNALS:
    void languageChanged(vantro::VantroLanguage language);

private:
    LanguageScope(QWidget* root, VantroLanguage language);
    void notifyWidgets();

    VantroLanguage m_language;
};

} // namespace vantro
