/*
 * Builds a trie from the dictionary terms once and then walks it over a text to put in the
 * corrections. Both steps cut strings with scalarAt, so terms and text are compared in the same
 * units. From a start position the walk goes down as far as the text allows and remembers the last
 * complete term; the scan continues behind that term, or one scalar further when there was none.
 */
#include "Dictionary/DictionaryReplacer.h"

namespace vantro {
namespace {

// The scalar at index; an unpaired surrogate stands for itself.
char32_t scalarAt(const QString& text, qsizetype index, qsizetype& length)
{
    const QChar unit = text[index];
    if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(unit, text[index + 1]);
    }
    length = 1;
    return unit.unicode();
}

} // namespace

DictionaryReplacer::DictionaryReplacer(const QList<VantroDictionaryEntry>& entries)
{
    nodes.emplace_back();
    for (const VantroDictionaryEntry& entry : entries) {
        if (!entry.isEnabled || !entry.isValid()) {
            continue;
        }
        qint32 node = 0;
        for (qsizetype index = 0; index < entry.wrong.size();) {
            qsizetype length = 0;
            const char32_t scalar = scalarAt(entry.wrong, index, length);
            index += length;
            const quint64 key = childKey(node, scalar);
            const auto found = children.constFind(key);
            if (found != children.constEnd()) {
                node = *found;
                continue;
            }
            const qint32 child = static_cast<qint32>(nodes.size());
            nodes.emplace_back();
            // Nodes are addressed by number, since emplace_back may move the vector's storage and
            // leave references dangling.
            nodes[static_cast<size_t>(node)].hasChildren = true;
            children.insert(key, child);
            node = child;
        }
        // The earlier of two entries with the same scalars wins.
        Node& last = nodes[static_cast<size_t>(node)];
        if (!last.replacement) {
            last.replacement = entry.correct;
        }
    }
}

QString DictionaryReplacer::replace(const QString& text) const
{
    if (nodes.size() == 1 || text.isEmpty()) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    qsizetype copiedUpTo = 0; // text before this index is already in the result
    qsizetype position = 0;
    while (position < text.size()) {
        const QString* replacement = nullptr;
        qsizetype matchEnd = position;
        qint32 node = 0;
        // A match does not end the walk, as a longer one may follow. With terms ab and abcd and
        // the text abce, the walk passes ab, reaches c and fails at e, and matchEnd stays 2.
        for (qsizetype index = position;
             index < text.size() && nodes[static_cast<size_t>(node)].hasChildren;) {
            qsizetype length = 0;
            const char32_t scalar = scalarAt(text, index, length);
            const auto found = children.constFind(childKey(node, scalar));
            if (found == children.constEnd()) {
                break;
            }
            node = *found;
            index += length;
            // Looked at only after a step, so a match always ends beyond position and the outer
            // loop moves on.
            if (const std::optional<QString>& candidate = nodes[static_cast<size_t>(node)].replacement) {
                replacement = &*candidate;
                matchEnd = index;
            }
        }
        if (replacement) {
            result.append(QStringView(text).sliced(copiedUpTo, position - copiedUpTo));
            result.append(*replacement);
            position = matchEnd;
            copiedUpTo = position;
        } else {
            qsizetype length = 0;
            // Only the length is wanted: stepping over a whole surrogate pair keeps a match from
            // starting at its second half.
            scalarAt(text, position, length);
            position += length;
        }
    }
    result.append(QStringView(text).sliced(copiedUpTo));
    return result;
}

} // namespace vantro
