/*
 * Keeps a menu's palette in step with the appearance, leaving the drawing to the widget style. The
 * colours are resolved when they are put into the palette, so it is filled at construction and
 * again after an appearance change or a new parent.
 */
#include "UI/ThemedMenu.h"

#include "UI/Appearance.h"
#include "UI/VantroTheme.h"

#include <QEvent>

namespace vantro {

ThemedMenu::ThemedMenu(QWidget* parent)
    : QMenu(parent)
{
    setFont(VantroTheme::body());
    applyAppearance();
}

bool ThemedMenu::event(QEvent* event)
{
    if (event->type() == Appearance::changeEventType() || event->type() == QEvent::ParentChange)
        applyAppearance();
    return QMenu::event(event);
}

void ThemedMenu::applyAppearance()
{
    using Palette = VantroTheme::Palette;
    const auto colour = [this](const ThemeColor& role) { return Appearance::resolve(role, this); };
    // Starts from the present palette, so roles not named below keep their values.
    QPalette palette = this->palette();
    // Both groups get the same colours, so the menu looks alike whether or not its window is
    // active.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Window, colour(Palette::raised()));
        palette.setColor(group, QPalette::Base, colour(Palette::raised()));
        palette.setColor(group, QPalette::Button, colour(Palette::raised()));
        palette.setColor(group, QPalette::WindowText, colour(Palette::primaryText()));
        palette.setColor(group, QPalette::Text, colour(Palette::primaryText()));
        palette.setColor(group, QPalette::ButtonText, colour(Palette::primaryText()));
        palette.setColor(group, QPalette::Highlight, colour(Palette::fieldAction()));
        palette.setColor(group, QPalette::HighlightedText, colour(Palette::primaryText()));
        // Styles take frames and separators from these shades; giving them one colour makes the
        // edges flat.
        for (const QPalette::ColorRole edge : { QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow })
            palette.setColor(group, edge, colour(Palette::border()));
    }
    // Disabled entries keep the surface and differ by their dimmer text.
    palette.setColor(QPalette::Disabled, QPalette::Window, colour(Palette::raised()));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colour(Palette::secondaryText()));
    palette.setColor(QPalette::Disabled, QPalette::Text, colour(Palette::secondaryText()));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colour(Palette::secondaryText()));
    setPalette(palette);
}

} // namespace vantro
