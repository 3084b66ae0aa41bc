#pragma once

#include <QString>
#include <ostream>

namespace vantro {

// One block of a document's body: a section heading, or a paragraph whose lines are joined by
// line feeds.
struct VantroTextBlock {
    enum class Kind { heading, paragraph };

    Kind kind;
    QString text;

    static VantroTextBlock heading(QString text) { return { Kind::heading, std::move(text) }; }
    static VantroTextBlock paragraph(QString text) { return { Kind::paragraph, std::move(text) }; }

    bool operator==(const VantroTextBlock&) const = default;

    friend void PrintTo(const VantroTextBlock& block, std::ostream* out)
    {
        *out << (block.kind == Kind::heading ? "heading(" : "paragraph(") << block.text.toStdString() << ")";
    }
};

} // namespace vantro
