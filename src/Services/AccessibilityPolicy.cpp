#include "Services/AccessibilityPolicy.h"

#include <QStringList>

namespace vantro {

using namespace Qt::StringLiterals;

bool AccessibilityPolicy::isSecure(const std::optional<QString>& role, const std::optional<QString>& subrole)
{
    const QString joined = (role.value_or(QString()) + u' ' + subrole.value_or(QString())).toLower();
    return joined.contains("secure"_L1) || joined.contains("password"_L1);
}

bool OwnProcessTargetPolicy::allowsTarget(const std::optional<QString>& identifier,
    const std::optional<QString>& role, const std::optional<QString>& subrole)
{
    if (!identifier
        || (*identifier != "dictionary.editor.wrong"_L1 && *identifier != "dictionary.editor.correct"_L1))
        return false;
    if (AccessibilityPolicy::isSecure(role, subrole))
        return false;
    return role == u"AXTextField"_s || role == u"AXTextArea"_s;
}

bool isTerminalWindowClass(const QString& windowClass)
{
    static const QStringList terminals {
        u"xterm"_s,
        u"uxterm"_s,
        u"urxvt"_s,
        u"rxvt"_s,
        u"gnome-terminal-server"_s,
        u"gnome-terminal"_s,
        u"konsole"_s,
        u"xfce4-terminal"_s,
        u"terminator"_s,
        u"tilix"_s,
        u"alacritty"_s,
        u"kitty"_s,
        u"st-256color"_s,
        u"st"_s,
        u"lxterminal"_s,
        u"mate-terminal"_s,
        u"qterminal"_s,
        u"sakura"_s,
        u"terminology"_s,
        u"org.wezfurlong.wezterm"_s,
        u"wezterm"_s,
        u"foot"_s,
        u"guake"_s,
        u"tilda"_s,
        u"yakuake"_s,
        u"kgx"_s,
        u"blackbox"_s,
        u"cool-retro-term"_s,
        u"eterm"_s,
        u"aterm"_s,
    };
    return terminals.contains(windowClass.toLower());
}

} // namespace vantro
