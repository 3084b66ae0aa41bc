/*
 * Wraps a compiled xkbcommon keymap and answers questions in both directions: from a keycode and
 * group to a keysym or its text, and from a keysym back to a keycode. The factories compile a
 * keymap from names, take one over, or have it read from the application's X display. Each object
 * holds one reference to the context and one to the keymap, and the lookups only read them.
 */
#include "Platform/Keyboard/XkbKeyboardLayout.h"

#include "Platform/Keyboard/X11KeyboardLayout.h"
#include "Platform/X11/X11Connection.h"

#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace vantro {

XkbKeyboardLayout::XkbKeyboardLayout(xkb_context* context, xkb_keymap* keymap)
    : m_context(context)
    , m_keymap(keymap)
{
}

XkbKeyboardLayout::~XkbKeyboardLayout()
{
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromNames(const QString& layout, const QString& variant)
{
    // The flag makes xkbcommon ignore the XKB_DEFAULT_ environment variables, so the result
    // depends on the names given here.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return nullptr;
    // The rule names hold bare pointers into these two arrays, so both must live until the keymap
    // is compiled.
    const QByteArray layoutName = layout.toUtf8();
    const QByteArray variantName = variant.toUtf8();
    xkb_rule_names names {};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layoutName.constData();
    names.variant = variantName.isEmpty() ? nullptr : variantName.constData();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        // No object owns the context yet, so this path has to drop it itself.
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeyboardLayout>(new XkbKeyboardLayout(context, keymap));
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::adopt(xkb_context* context, xkb_keymap* keymap)
{
    return std::unique_ptr<XkbKeyboardLayout>(new XkbKeyboardLayout(context, keymap));
}

quint32 XkbKeyboardLayout::baseKeysym(quint32 x11Keycode, quint32 group) const
{
    // Counted per key, since keys of one keymap can differ: with two layouts group 2 wraps to 0,
    // with one layout each group reads as 0.
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, x11Keycode);
    if (layouts == 0)
        return XKB_KEY_NoSymbol;
    // Out-of-range groups wrap, as the X server does.
    const xkb_layout_index_t layout = group % layouts;
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap, x11Keycode, layout, 0, &syms);
    // A level may carry several keysyms at once; such a level counts as having none.
    return count == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

QString XkbKeyboardLayout::charactersIgnoringModifiers(quint32 x11Keycode, quint32 group) const
{
    const quint32 keysym = baseKeysym(x11Keycode, group);
    if (keysym == XKB_KEY_NoSymbol)
        return {};
    char buffer[16] = {};
    // For "k" this returns 2, one byte and the NUL, so one byte is converted below. A buffer that
    // is too small gives -1, which the same test catches.
    const int length = xkb_keysym_to_utf8(keysym, buffer, sizeof(buffer));
    // The length counts the terminating NUL; 0 means the keysym has no text.
    if (length <= 1)
        return {};
    return QString::fromUtf8(buffer, length - 1);
}

std::optional<quint32> XkbKeyboardLayout::keycodeForKeysym(quint32 keysym) const
{
    const xkb_keycode_t minimum = xkb_keymap_min_keycode(m_keymap);
    const xkb_keycode_t maximum = xkb_keymap_max_keycode(m_keymap);
    std::optional<quint32> best;
    // Rank: the group first, then the level.
    std::pair<xkb_layout_index_t, xkb_level_index_t> bestRank {};
    for (xkb_keycode_t code = minimum; code <= maximum && code != 0; ++code) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, code);
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, code, layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(m_keymap, code, layout, level, &syms);
                for (int i = 0; i < count; ++i) {
                    if (syms[i] != keysym)
                        continue;
                    const std::pair rank { layout, level };
                    // Pairs compare by group, then level: a match at group 0, level 1 beats one at
                    // group 1, level 0. The comparison is strict and keycodes ascend, so on a tie
                    // the lowest keycode stays.
                    if (!best || rank < bestRank) {
                        best = code;
                        bestRank = rank;
                    }
                }
            }
        }
        // Leaves before the increment, which would wrap to 0 if the maximum were the largest
        // 32-bit value.
        if (code == maximum)
            break;
    }
    return best;
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromApplicationDisplay()
{
    return keyboardLayoutOfX11(applicationX11Connection());
}

} // namespace vantro
