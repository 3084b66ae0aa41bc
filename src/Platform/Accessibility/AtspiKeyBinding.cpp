/*
 * Picks the Control accelerator out of a toolkit's key binding text and turns it into a key and a
 * modifier sum, returning the first part that has both a key and Control, or two empty values when
 * none does.
 */
#include "Platform/Accessibility/AtspiKeyBinding.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace vantro {

using namespace Qt::StringLiterals;

std::pair<std::optional<QString>, std::optional<int>> parseAtspiKeyBinding(const QString& binding)
{
    const auto isControl = [](const QString& modifier) {
        return modifier == "control"_L1 || modifier == "primary"_L1 || modifier == "ctrl"_L1;
    };
    // GTK joins "mnemonic;menu path;accelerator", Qt "mnemonic;shortcut": the accelerator is
    // the part with Control in it.
    for (const QString& part : binding.split(u';')) {
        const QString accelerator = part.trimmed();
        QStringList modifiers;
        QString key;
        if (accelerator.contains(u'<')) {
            // "<Control><Shift>v", "<Primary>v"
            static const QRegularExpression modifierPattern(u"<([^>]+)>"_s);
            for (auto it = modifierPattern.globalMatch(accelerator); it.hasNext();)
                modifiers.append(it.next().captured(1).toLower());
            key = QString(accelerator).remove(modifierPattern).trimmed();
        } else if (const qsizetype plus = accelerator.lastIndexOf(u'+', accelerator.size() - 2); plus > 0) {
            // "Ctrl+V", "Ctrl+Shift+V", "Ctrl++"
            for (const QString& modifier : accelerator.left(plus).split(u'+'))
                modifiers.append(modifier.trimmed().toLower());
            // The search for the joining plus starts one place before the end, so a plus that is
            // itself the key is kept: "Ctrl++" splits at index 4 into "Ctrl" and "+".
            key = accelerator.mid(plus + 1).trimmed();
        }
        if (key.isEmpty() || std::none_of(modifiers.cbegin(), modifiers.cend(), isControl))
            continue;
        // Set as bits, so modifiers of one kind count once: Shift with Alt gives 1 | 2 = 3, and
        // two unlisted ones together still give 4.
        int others = 0;
        for (const QString& modifier : std::as_const(modifiers)) {
            if (modifier == "shift"_L1)
                others |= 1;
            else if (modifier == "alt"_L1 || modifier == "mod1"_L1)
                others |= 2;
            else if (!isControl(modifier))
                others |= 4;
        }
        return { key, others };
    }
    return { std::nullopt, std::nullopt };
}

} // namespace vantro
