#pragma once

#include "Support/JsonDecodingError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <expected>
#include <optional>
#include <variant>

namespace vantro {

// The global key press that starts and stops a dictation: the Fn key alone, the right
// Option key alone, or an ordinary key with one or two modifiers. Every value has passed
// make(), so its invariants hold everywhere:
// - a Fn or right-Option key has no modifiers;
// - a standard key has a display name with no white space or line break at either end, and
//   one or two distinct modifiers, never Fn, never Shift alone, sorted control, option,
//   shift, command.
class ProductShortcut {
public:
    enum class Modifier {
        control,
        option,
        shift,
        command,
        function,
    };
    static constexpr std::array<Modifier, 5> allModifiers
        = { Modifier::control, Modifier::option, Modifier::shift, Modifier::command, Modifier::function };

    enum class ValidationError {
        emptyModifiers,
        duplicateModifiers,
        shiftOnly,
        functionKeyCombination,
        standaloneModifierCombination,
        emptyKeyDisplayName,
        tooManyPhysicalKeys,
    };

    // The main key.
    class Key {
    public:
        enum class Kind {
            function,
            rightOption,
            standard,
        };

        static Key function() { return Key(Kind::function, 0, {}); }
        static Key rightOption() { return Key(Kind::rightOption, 0, {}); }
        // An ordinary key by its virtual key code, with the name shown to the user.
        static Key standard(quint16 keyCode, QString displayName)
        {
            return Key(Kind::standard, keyCode, std::move(displayName));
        }

        Kind kind() const { return m_kind; }
        // Key code and name of a standard key; 0 and empty for the others.
        quint16 keyCode() const { return m_keyCode; }
        const QString& displayName() const { return m_displayName; }

        friend bool operator==(const Key&, const Key&) = default;

    private:
        Key(Kind kind, quint16 keyCode, QString displayName)
            : m_kind(kind)
            , m_keyCode(keyCode)
            , m_displayName(std::move(displayName))
        {
        }

        Kind m_kind;
        quint16 m_keyCode;
        QString m_displayName;
    };

    // A failure to read the stored form: the JSON is malformed, or the value it holds
    // breaks a rule of make().
    using DecodingError = std::variant<JsonDecodingError, ValidationError>;

    // The validated, normalised shortcut (modifiers sorted, display name trimmed), or the
    // first rule it breaks.
    static std::expected<ProductShortcut, ValidationError> make(Key key, QList<Modifier> modifiers);

    // The Fn key alone: the shortcut of a fresh installation.
    static const ProductShortcut& defaultFn();

    const Key& key() const { return m_key; }
    const QList<Modifier>& modifiers() const { return m_modifiers; }

    // "Fn", "Right Alt", or the modifiers' names and the key's name joined with " + "
    // ("Alt + Space", "Ctrl + Super + K").
    QString displayName() const;

    // The stored form: {"key":{"standard":{"displayName":"Space","keyCode":49}},"modifiers":["option"]},
    // {"key":{"function":{}},"modifiers":[]}.
    QByteArray encode() const;
    // Reads the stored form; members it does not know are ignored, and the value goes
    // through make().
    static std::expected<ProductShortcut, DecodingError> decode(const QByteArray& data);

    friend bool operator==(const ProductShortcut&, const ProductShortcut&) = default;

private:
    ProductShortcut(Key key, QList<Modifier> modifiers)
        : m_key(std::move(key))
        , m_modifiers(std::move(modifiers))
    {
    }

    Key m_key;
    QList<Modifier> m_modifiers;
};

QString rawValue(ProductShortcut::Modifier modifier);
std::optional<ProductShortcut::Modifier> productShortcutModifierFromRawValue(QStringView raw);
// "Ctrl", "Alt", "Shift", "Super", "Fn": the Linux names of the keys.
QString displayName(ProductShortcut::Modifier modifier);
// "Right Alt": the name of the lone right Option (right Alt / AltGr) key.
QString rightOptionDisplayName();

const char* debugName(ProductShortcut::ValidationError error);

} // namespace vantro
