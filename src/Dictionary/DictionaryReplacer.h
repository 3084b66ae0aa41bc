#pragma once

#include "Dictionary/VantroDictionaryEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vantro {

// Applies the correction dictionary to a text: left to right, the longest enabled, valid
// `wrong` term that starts at a position is replaced by its `correct` term, matches never
// overlap and inserted text is never scanned again. Matching is exact on Unicode scalars
// (no normalisation, no case folding, no word boundaries). Immutable once built.
class DictionaryReplacer {
public:
    explicit DictionaryReplacer(const QList<VantroDictionaryEntry>& entries = {});

    QString replace(const QString& text) const;

private:
    // A trie over scalars. Node 0 is the root; a node's replacement is set on the node that
    // the last scalar of a `wrong` term reaches. The children of all nodes share one hash
    // map keyed by (parent index, scalar), which costs one hash look-up per scalar like a
    // map per node but far less memory for 1000 terms of up to 100 characters.
    struct Node {
        std::optional<QString> replacement;
        bool hasChildren = false;
    };

    static quint64 childKey(qint32 parent, char32_t scalar)
    {
        return (static_cast<quint64>(static_cast<quint32>(parent)) << 32) | scalar;
    }

    std::vector<Node> nodes;
    QHash<quint64, qint32> children;
};

} // namespace vantro
