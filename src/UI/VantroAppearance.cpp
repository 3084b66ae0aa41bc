/*
 * Decides between light and dark for the application and for single widget trees, and tells
 * widgets when the answer may have changed. The source's preference comes first and the palette's
 * window colour is the fallback; reevaluate() combines them after a source signal or an
 * application palette change. colorSchemeOf() lets a scheme forced on a widget or its ancestors
 * win over the installed instance. Widgets hear of changes through a custom event sent
 * synchronously.
 */
#include "UI/VantroAppearance.h"

#include "Platform/Appearance/ColorSchemeSource.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace vantro {

namespace {

    // Dynamic property holding 1 for dark and 0 for light; a widget without it follows its parent.
    const char* const forcedSchemeProperty = "vantroColorScheme";
    QPointer<VantroAppearance> installedAppearance;

    std::optional<VantroColorScheme> forcedScheme(const QWidget* widget)
    {
        const QVariant value = widget->property(forcedSchemeProperty);
        if (!value.isValid())
            return std::nullopt;
        return value.toInt() == 1 ? VantroColorScheme::dark : VantroColorScheme::light;
    }

    VantroColorScheme applicationPaletteScheme()
    {
        return qGuiApp ? VantroAppearance::fromPalette(QGuiApplication::palette()) : VantroColorScheme::light;
    }

} // namespace

VantroAppearance::VantroAppearance(ColorSchemeSource* source, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_colorScheme(VantroColorScheme::light)
{
    if (m_source)
        connect(m_source, &ColorSchemeSource::preferenceChanged, this, &VantroAppearance::reevaluate);
    if (qApp)
        qApp->installEventFilter(this);
    // Set directly, so the call below emits a signal only if the source's preference differs from
    // the palette.
    m_colorScheme = applicationPaletteScheme();
    reevaluate();
}

VantroAppearance::~VantroAppearance()
{
    if (installedAppearance == this) {
        // Cleared before the widgets are told, so that a handler asking for its scheme gets the
        // palette's answer and not this dying object's.
        installedAppearance = nullptr;
        notifyAllWidgets();
    }
}

void VantroAppearance::install()
{
    if (installedAppearance == this)
        return;
    installedAppearance = this;
    notifyAllWidgets();
}

VantroAppearance* VantroAppearance::installed() { return installedAppearance; }

VantroColorScheme VantroAppearance::colorSchemeOf(const QWidget* widget)
{
    // The nearest forced widget wins, so a light panel inside a dark forced window stays light.
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (const std::optional<VantroColorScheme> scheme = forcedScheme(current))
            return *scheme;
    }
    if (installedAppearance)
        return installedAppearance->colorScheme();
    return applicationPaletteScheme();
}

void VantroAppearance::force(QWidget* root, std::optional<VantroColorScheme> scheme)
{
    // Setting an invalid QVariant removes the dynamic property, which returns the tree to the
    // inherited scheme.
    root->setProperty(forcedSchemeProperty,
        scheme ? QVariant(*scheme == VantroColorScheme::dark ? 1 : 0) : QVariant());
    notifyTree(root);
}

VantroColorScheme VantroAppearance::fromPalette(const QPalette& palette)
{
    // Lightness runs from 0 to 255: a window colour of #202020 has 32 and is dark, while exactly
    // 128 is already light.
    return palette.color(QPalette::Window).lightness() < 128 ? VantroColorScheme::dark : VantroColorScheme::light;
}

QEvent::Type VantroAppearance::changeEventType()
{
    // Registered once on first use; later calls must return the same number, or receivers could
    // not recognise the event.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool VantroAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object also sees events meant for other objects, hence the check
    // on the receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        reevaluate();
    return QObject::eventFilter(watched, event);
}

void VantroAppearance::reevaluate()
{
    VantroColorScheme scheme = applicationPaletteScheme();
    if (m_source) {
        switch (m_source->preference()) {
        case ColorSchemePreference::preferDark:
            scheme = VantroColorScheme::dark;
            break;
        case ColorSchemePreference::preferLight:
            scheme = VantroColorScheme::light;
            break;
        case ColorSchemePreference::noPreference:
            break;
        }
    }
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    // colorSchemeOf() consults only the installed instance, so another one changes no widget's
    // answer and just emits its signal.
    if (installedAppearance == this)
        notifyAllWidgets();
    Q_EMIT colorSchemeChanged(scheme);
}

void VantroAppearance::notifyTree(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren() searches the whole subtree but leaves out the root itself.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        QEvent event(changeEventType());
        QCoreApplication::sendEvent(widget, &event);
    }
}

void VantroAppearance::notifyAllWidgets()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent event(changeEventType());
        QCoreApplication::sendEvent(widget, &event);
    }
}

} // namespace vantro
