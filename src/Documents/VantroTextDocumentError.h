#pragma once

#include <QString>
#include <stdexcept>

namespace vantro {

// Why a document could not be given. Carries only the resource name, never the content.
class VantroTextDocumentError : public std::runtime_error {
public:
    enum class Kind {
        resourceMissing, // the bundle has no such resource
        unreadableResource, // the resource exists but is not readable UTF-8 text
        emptyDocument, // the text yields no block at all
    };

    static VantroTextDocumentError resourceMissing(const QString& name) { return { Kind::resourceMissing, name }; }
    static VantroTextDocumentError unreadableResource(const QString& name)
    {
        return { Kind::unreadableResource, name };
    }
    static VantroTextDocumentError emptyDocument() { return { Kind::emptyDocument, QString() }; }

    Kind kind() const { return m_kind; }
    // The resource name without extension; empty for emptyDocument.
    const QString& resourceName() const { return m_resourceName; }

    bool operator==(const VantroTextDocumentError& other) const
    {
        return m_kind == other.m_kind && m_resourceName == other.m_resourceName;
    }

private:
    VantroTextDocumentError(Kind kind, QString name)
        : std::runtime_error(describe(kind, name))
        , m_kind(kind)
        , m_resourceName(std::move(name))
    {
    }

    static std::string describe(Kind kind, const QString& name)
    {
        switch (kind) {
        case Kind::resourceMissing:
            return "document resource missing: " + name.toStdString();
        case Kind::unreadableResource:
            return "document resource unreadable: " + name.toStdString();
        case Kind::emptyDocument:
            return "document is empty";
        }
        return {};
    }

    Kind m_kind;
    QString m_resourceName;
};

} // namespace vantro
