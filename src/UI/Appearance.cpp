/*
 * Settles on light or dark from a source's stated preference or the application palette, and tells
 * widgets when the answer may have changed. A source signal or a palette change leads to
 * reevaluate(), which stores the new scheme, notifies widgets if this object is the installed one,
 * and then emits its signal. Widgets read the result through colorSchemeOf(), where a scheme
 * forced by a widget property comes first. The installed object is held in a file-wide QPointer,
 * which does not own it.
 */
#include "UI/Appearance.h"

#include "Platform/Appearance/ColorSchemeSource.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace vantro {

namespace {

    const char* const forcedSchemeProperty = "vantroColorScheme";
    QPointer<Appearance> installedAppearance;

    std::optional<ColorScheme> forcedScheme(const QWidget* widget)
    {
        // An unset property yields an invalid variant, which means nothing is forced at this
        // level.
        const QVariant value = widget->property(forcedSchemeProperty);
        if (!value.isValid())
            return std::nullopt;
        return value.toInt() == 1 ? ColorScheme::dark : ColorScheme::light;
    }

    ColorScheme applicationPaletteScheme()
    {
        // Without a QGuiApplication there is no palette to ask, so light is the answer.
        return qGuiApp ? Appearance::fromPalette(QGuiApplication::palette()) : ColorScheme::light;
    }

} // namespace

Appearance::Appearance(ColorSchemeSource* source, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_colorScheme(ColorScheme::light)
{
    if (m_source)
        connect(m_source, &ColorSchemeSource::preferenceChanged, this, &Appearance::reevaluate);
    if (qApp)
        qApp->installEventFilter(this);
    // Start from the palette's scheme, so that reevaluate() sees a change only if the source
    // prefers the other one.
    m_colorScheme = applicationPaletteScheme();
    reevaluate();
}

Appearance::~Appearance()
{
    if (installedAppearance == this) {
        // Clear the pointer first: widgets that ask for their scheme while handling the event then
        // get the palette's, not that of an object being destroyed.
        installedAppearance = nullptr;
        notifyAllWidgets();
    }
}

void Appearance::install()
{
    if (installedAppearance == this)
        return;
    installedAppearance = this;
    notifyAllWidgets();
}

Appearance* Appearance::installed() { return installedAppearance; }

ColorScheme Appearance::colorSchemeOf(const QWidget* widget)
{
    // Walks upwards from the widget itself, so the nearest forced scheme wins over one further up.
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (const std::optional<ColorScheme> scheme = forcedScheme(current))
            return *scheme;
    }
    if (installedAppearance)
        return installedAppearance->colorScheme();
    return applicationPaletteScheme();
}

void Appearance::force(QWidget* root, std::optional<ColorScheme> scheme)
{
    // Setting an invalid variant removes a dynamic property, which is how nullopt lifts the forced
    // scheme.
    root->setProperty(forcedSchemeProperty,
        scheme ? QVariant(*scheme == ColorScheme::dark ? 1 : 0) : QVariant());
    notifyTree(root);
}

ColorScheme Appearance::fromPalette(const QPalette& palette)
{
    // Lightness runs from 0 to 255: a window colour at 127 counts as dark, one at 128 as light.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

QEvent::Type Appearance::changeEventType()
{
    // Registered once and kept, so that senders and receivers compare the same number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool Appearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        reevaluate();
    return QObject::eventFilter(watched, event);
}

void Appearance::reevaluate()
{
    ColorScheme scheme = applicationPaletteScheme();
    if (m_source) {
        switch (m_source->preference()) {
        case ColorSchemePreference::preferDark:
            scheme = ColorScheme::dark;
            break;
        case ColorSchemePreference::preferLight:
            scheme = ColorScheme::light;
            break;
        case ColorSchemePreference::noPreference:
            break;
        }
    }
    if (scheme == m_colorScheme)
        return;
    // Store the scheme before notifying: sendEvent() delivers at once, and widgets query the
    // scheme while handling the event.
    m_colorScheme = scheme;
    if (installedAppearance == this)
        notifyAllWidgets();
    Q_EMIT colorSchemeChanged(scheme);
}

void Appearance::notifyTree(QWidget* root)
{
    // findChildren() leaves out the root itself, so it is added in front.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        QEvent event(changeEventType());
        QCoreApplication::sendEvent(widget, &event);
    }
}

void Appearance::notifyAllWidgets()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent event(changeEventType());
        QCoreApplication::sendEvent(widget, &event);
    }
}

} // namespace vantro
