#include "UI/VantroLanguageScope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace vantro {

VantroLanguageScope::VantroLanguageScope(QWidget* root, VantroLanguage language)
    : QObject(root)
    , m_language(language)
{
    setObjectName(QStringLiteral("vantro.language-scope"));
}

VantroLanguageScope* VantroLanguageScope::apply(QWidget* root, VantroLanguage language)
{
    Q_ASSERT(root);
    if (VantroLanguageScope* existing = attachedTo(root)) {
        existing->setLanguage(language);
        return existing;
    }
    auto* scope = new VantroLanguageScope(root, language);
    root->setLocale(scope->locale());
    scope->notifyWidgets();
    return scope;
}

VantroLanguageScope* VantroLanguageScope::attachedTo(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    return widget->findChild<VantroLanguageScope*>(QString(), Qt::FindDirectChildrenOnly);
}

VantroLanguageScope* VantroLanguageScope::nearest(const QWidget* widget)
{
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (VantroLanguageScope* scope = attachedTo(current))
            return scope;
    }
    return nullptr;
}

VantroLanguage VantroLanguageScope::languageOf(const QWidget* widget)
{
    const VantroLanguageScope* scope = nearest(widget);
    return scope ? scope->language() : VantroLanguage::simplifiedChinese;
}

QWidget* VantroLanguageScope::root() const { return static_cast<QWidget*>(parent()); }

void VantroLanguageScope::setLanguage(VantroLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    root()->setLocale(locale());
    notifyWidgets();
    Q_EMIT languageChanged(language);
}

void VantroLanguageScope::notifyWidgets()
{
    // QWidget hands a LanguageChange on to all of its children, child windows included, so one
    // event at the root reaches every view of the tree. Views in a nested scope re-text with their
    // own, unchanged language.
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(root(), &event);
}

} // namespace vantro
