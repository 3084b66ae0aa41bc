/*
 * Validates, names and stores the dictation shortcut. make() is where the rules are checked:
 * decode() turns JSON into a key and modifiers and passes them through it, and encode() writes the
 * form that decode() reads back. The declaration order of Modifier ties the parts together, since
 * it sorts the modifiers, sets their display order and indexes the table of stored names.
 */
#include "Domain/ProductShortcut.h"

#include "Support/JsonArrayContainer.h"
#include "Support/JsonDecoder.h"
#include "Support/JsonKeyedContainer.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"
#include "Support/Unicode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace vantro {
namespace {

using Modifier = ProductShortcut::Modifier;
using ValidationError = ProductShortcut::ValidationError;

// A stored shortcut is a few dozen bytes; anything far larger is not one.
constexpr qsizetype maximumEncodedBytes = 64 * 1024;

// Must stay in the order of Modifier: rawValue() indexes it by enumerator, and decode() casts an
// index back. "command" sits at index 3, the value of Modifier::command; swapping two entries here
// alone would make stored shortcuts read back with other modifiers.
constexpr std::array<QStringView, 5> modifierRawValues
    = { u"control", u"option", u"shift", u"command", u"function" };

const QString functionMember = QStringLiteral("function");
const QString rightOptionMember = QStringLiteral("rightOption");
const QString standardMember = QStringLiteral("standard");

// Exactly one of the three known members must be present, as it selects the kind of key. An object
// with both "function" and "standard" counts 2 and one with neither counts 0, and both are
// refused; unknown members are not counted.
ProductShortcut::Key decodeKey(const JsonDecoder& decoder)
{
    const JsonKeyedContainer container = decoder.keyedContainer();
    int recognised = 0;
    for (const QString& member : { functionMember, rightOptionMember, standardMember })
        recognised += container.contains(member) ? 1 : 0;
    if (recognised != 1)
        decoder.fail(JsonDecodingError::Code::typeMismatch,
            QStringLiteral("Invalid number of keys found, expected one."));

    if (container.contains(functionMember)) {
        // The container is not used further: encode() writes an empty object for this key, so
        // there is no member to read.
        container.decoder(functionMember).keyedContainer();
        return ProductShortcut::Key::function();
    }
    if (container.contains(rightOptionMember)) {
        container.decoder(rightOptionMember).keyedContainer();
        return ProductShortcut::Key::rightOption();
    }
    const JsonKeyedContainer standard = container.decoder(standardMember).keyedContainer();
    const JsonDecoder keyCodeDecoder = standard.decoder(QStringLiteral("keyCode"));
    const qint64 keyCode = keyCodeDecoder.decodeInteger();
    // The range is checked on the 64-bit value, before the cast below could wrap it: 65585 would
    // otherwise turn into key code 49.
    if (keyCode < 0 || keyCode > 0xFFFF)
        keyCodeDecoder.fail(JsonDecodingError::Code::dataCorrupted,
            QStringLiteral("The key code does not fit in an unsigned 16-bit integer."));
    return ProductShortcut::Key::standard(
        static_cast<quint16>(keyCode), standard.decodeString(QStringLiteral("displayName")));
}

} // namespace

// The order of the checks decides which error is reported when several rules are broken. Shift
// given twice yields duplicateModifiers, and a Fn key with control given twice does so too, before
// its own rule is looked at.
std::expected<ProductShortcut, ValidationError> ProductShortcut::make(Key key, QList<Modifier> modifiers)
{
    // Sorting puts equal modifiers next to each other, which adjacent_find needs to see them. The
    // sorted copy is also what a standard key stores, so command then control and control then
    // command give equal shortcuts.
    QList<Modifier> sorted = modifiers;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return std::unexpected(ValidationError::duplicateModifiers);

    switch (key.kind()) {
    case Key::Kind::function:
        if (!modifiers.isEmpty())
            return std::unexpected(ValidationError::functionKeyCombination);
        return ProductShortcut(Key::function(), {});
    case Key::Kind::rightOption:
        if (!modifiers.isEmpty())
            return std::unexpected(ValidationError::standaloneModifierCombination);
        return ProductShortcut(Key::rightOption(), {});
    case Key::Kind::standard:
        break;
    }

    // Trimming comes before the test so that a name of white space only counts as empty, and the
    // trimmed name is the one stored.
    QString name = Unicode::trimmedWhitespaceAndNewlines(key.displayName());
    if (name.isEmpty())
        return std::unexpected(ValidationError::emptyKeyDisplayName);
    if (modifiers.isEmpty())
        return std::unexpected(ValidationError::emptyModifiers);
    if (modifiers.contains(Modifier::function))
        return std::unexpected(ValidationError::functionKeyCombination);
    // Matches only a list holding Shift and nothing else; Ctrl with Shift passes.
    if (modifiers == QList<Modifier> { Modifier::shift })
        return std::unexpected(ValidationError::shiftOnly);
    // With the main key, two modifiers make three keys to hold. Ctrl + Alt + K passes; adding
    // Shift makes three modifiers and is refused.
    if (modifiers.size() > 2)
        return std::unexpected(ValidationError::tooManyPhysicalKeys);
    // The declaration order of Modifier is the display order.
    return ProductShortcut(Key::standard(key.keyCode(), std::move(name)), std::move(sorted));
}

// Built once, on the first call, and valid until the program ends. It uses the constructor
// directly, which keeps the invariants because a Fn key has no modifiers.
const ProductShortcut& ProductShortcut::defaultFn()
{
    static const ProductShortcut shortcut(Key::function(), {});
    return shortcut;
}

QString ProductShortcut::displayName() const
{
    switch (m_key.kind()) {
    case Key::Kind::function:
        return QStringLiteral("Fn");
    case Key::Kind::rightOption:
        return rightOptionDisplayName();
    case Key::Kind::standard:
        break;
    }
    QStringList parts;
    // The qualification is needed: inside this method the plain name finds the member
    // displayName(), which takes no argument.
    for (Modifier modifier : m_modifiers)
        parts.append(vantro::displayName(modifier));
    parts.append(m_key.displayName());
    return parts.join(QStringLiteral(" + "));
}

QByteArray ProductShortcut::encode() const
{
    QJsonObject key;
    switch (m_key.kind()) {
    case Key::Kind::function:
        // The member's name alone identifies the key, so its object stays empty.
        key.insert(functionMember, QJsonObject());
        break;
    case Key::Kind::rightOption:
        key.insert(rightOptionMember, QJsonObject());
        break;
    case Key::Kind::standard:
        key.insert(standardMember,
            QJsonObject { { QStringLiteral("keyCode"), static_cast<qint64>(m_key.keyCode()) },
                { QStringLiteral("displayName"), m_key.displayName() } });
        break;
    }
    QJsonArray modifiers;
    for (Modifier modifier : m_modifiers)
        modifiers.append(rawValue(modifier));
    const QJsonObject shortcut { { QStringLiteral("key"), key }, { QStringLiteral("modifiers"), modifiers } };
    // Slashes escaped as the product's original encoder writes them.
    return JsonWriter::write(shortcut, JsonWriter::Options { .escapeSlashes = true });
}

std::expected<ProductShortcut, ProductShortcut::DecodingError> ProductShortcut::decode(const QByteArray& data)
{
    // Key has no default constructor, so it needs a value before the try block; a successful read
    // replaces it.
    Key key = Key::function();
    QList<Modifier> modifiers;
    try {
        const JsonKeyedContainer root = JsonReader::read(data, maximumEncodedBytes).keyedContainer();
        key = decodeKey(root.decoder(QStringLiteral("key")));
        JsonArrayContainer array = root.decoder(QStringLiteral("modifiers")).arrayContainer();
        // Each element is matched against modifierRawValues and comes back as its index there, so
        // "option" gives 1, which is Modifier::option.
        for (qsizetype index : array.decodeAll([](const JsonDecoder& element) {
                 return element.decodeOneOf(std::span<const QStringView>(modifierRawValues));
             }))
            modifiers.append(static_cast<Modifier>(index));
    } catch (const JsonDecodingError& error) {
        return std::unexpected(DecodingError(error));
    }
    // Well-formed JSON can still break a rule: a standard key with only "shift" comes back as
    // shiftOnly, in the ValidationError alternative of DecodingError. Modifiers stored out of
    // order are accepted and sorted.
    auto shortcut = make(std::move(key), std::move(modifiers));
    if (!shortcut)
        return std::unexpected(DecodingError(shortcut.error()));
    return *std::move(shortcut);
}

QString rawValue(ProductShortcut::Modifier modifier)
{
    // There is no bounds check, so the argument must be one of the declared enumerators.
    return modifierRawValues[static_cast<std::size_t>(modifier)].toString();
}

// The comparison is exact and case-sensitive: "option" gives Modifier::option, while "Option" and
// "Alt" give an empty result.
std::optional<ProductShortcut::Modifier> productShortcutModifierFromRawValue(QStringView raw)
{
    for (std::size_t i = 0; i < modifierRawValues.size(); ++i) {
        if (modifierRawValues[i] == raw)
            return static_cast<Modifier>(i);
    }
    return std::nullopt;
}

QString displayName(ProductShortcut::Modifier modifier)
{
    switch (modifier) {
    // The names a Linux keyboard and desktop use for these keys; the stored raw values keep
    // the original modifier names.
    case Modifier::control:
        return QStringLiteral("Ctrl");
    case Modifier::option:
        return QStringLiteral("Alt");
    case Modifier::shift:
        return QStringLiteral("Shift");
    case Modifier::command:
        return QStringLiteral("Super");
    case Modifier::function:
        return QStringLiteral("Fn");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

QString rightOptionDisplayName()
{
    return QStringLiteral("Right Alt");
}

// Returns string literals, so the pointer stays valid and the caller must not free it.
const char* debugName(ProductShortcut::ValidationError error)
{
    switch (error) {
    case ValidationError::emptyModifiers:
        return "emptyModifiers";
    case ValidationError::duplicateModifiers:
        return "duplicateModifiers";
    case ValidationError::shiftOnly:
        return "shiftOnly";
    case ValidationError::functionKeyCombination:
        return "functionKeyCombination";
    case ValidationError::standaloneModifierCombination:
        return "standaloneModifierCombination";
    case ValidationError::emptyKeyDisplayName:
        return "emptyKeyDisplayName";
    case ValidationError::tooManyPhysicalKeys:
        return "tooManyPhysicalKeys";
    }
    return "?";
}

} // namespace vantro
