#include "UI/LanguageScope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace vantro {

LanguageScope::LanguageScope(QWidget* root, VantroLanguage language)
    : QObject(root)
    , m_language(language)
{
    setObjectName(QStringLiteral("vantro.language-scope"));
}

LanguageScope* LanguageScope::apply(QWidget* root, VantroLanguage language)
{
    Q_ASSERT(root);
    if (LanguageScope* existing = attachedTo(root)) {
        existing->setLanguage(language);
        return existing;
    }
    auto* scope = new LanguageScope(root, language);
    root->setLocale(scope->locale());
    scope->notifyWidgets();
    return scope;
}

LanguageScope* LanguageScope::attachedTo(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    return widget->findChild<LanguageScope*>(QString(), Qt::FindDirectChildrenOnly);
}

LanguageScope* LanguageScope::nearest(const QWidget* widget)
{
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (LanguageScope* scope = attachedTo(current))
            return scope;
    }
    return nullptr;
}

VantroLanguage LanguageScope::languageOf(const QWidget* widget)
{
    const LanguageScope* scope = nearest(widget);
    return scope ? scope->language() : VantroLanguage::simplifiedChinese;
}

QWidget* LanguageScope::root() const { return static_cast<QWidget*>(parent()); }

void LanguageScope::setLanguage(VantroLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    root()->setLocale(locale());
    notifyWidgets();
    Q_EMIT languageChanged(language);
}

void LanguageScope::notifyWidgets()
{
    // QWidget hands a LanguageChange on to all of its children, child windows included, so one
    // event at the root reaches every view of the tree. Views in a nested scope re-text with their
    // own, unchanged language.
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(root(), &event);
}

} // namespace vantro
