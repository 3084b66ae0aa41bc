#pragma once

#include "Updates/SoftwareUpdateTree.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace vantro {

// The list of what an install put into its prefix (share/vantro/VantroInstallManifest): the
// updater replaces only a prefix that holds nothing else.
//
// Two forms are read. The install step writes one path relative to the prefix a line, files
// only; the directories on the way to them are the install's too. The updater writes every
// entry of the tree it installs, directories included (an empty one too), each with its kind
// and permission bits as installed, after a first line that names the form:
//
//     %vantro-install-manifest 2
//     d 0755 bin
//     f 0755 bin/vantro
//     l 0777 lib/libexample.so
struct SoftwareUpdateManifest {
    enum class Kind { directory, file, link };
    struct Entry {
        QString path;
        Kind kind = Kind::file;
        // Permission bits as installed; 0 where the form does not say.
        mode_t permissions = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static inline const QByteArray formLine = QByteArrayLiteral("%vantro-install-manifest 2");

    QList<Entry> entries;

    // Nothing when a line is not a plain relative path (empty, absolute, or with "." or ".."
    // components) or, in the updater's form, not a kind, four octal digits and a path.
    static std::optional<SoftwareUpdateManifest> parse(const QByteArray& contents);
    // Every entry of a listed tree, in the updater's form.
    static SoftwareUpdateManifest describing(const SoftwareUpdateTree::Listing& listing);
    // In the updater's form, sorted by path.
    QByteArray serialized() const;

    // The paths of every entry that is not a directory.
    QStringList files() const;
    // Whether the tree holds nothing but what is listed: every file or link is listed as one,
    // and every directory is listed or lies on the way to a listed entry.
    bool covers(const SoftwareUpdateTree::Listing& listing) const;

    friend bool operator==(const SoftwareUpdateManifest&, const SoftwareUpdateManifest&) = default;
};

} // namespace vantro
