/*
 * Reads, builds and writes the list of installed paths, and checks a tree listing against it.
 * parse picks one of two forms by the first line and gives up on the whole text at the first bad
 * line. describing fills the entries from a listing, and serialized writes entries in the form
 * headed by formLine. files and covers work on the entries whichever way they were obtained.
 */
#include "Updates/SoftwareUpdateManifest.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace vantro {
namespace {

bool isPlainRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    // The split keeps empty parts, so "a//b" and "bin/" are refused along with "." and ".."
    // components.
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

std::optional<SoftwareUpdateManifest::Kind> kindOf(char letter)
{
    switch (letter) {
    case 'd':
        return SoftwareUpdateManifest::Kind::directory;
    case 'f':
        return SoftwareUpdateManifest::Kind::file;
    case 'l':
        return SoftwareUpdateManifest::Kind::link;
    default:
        return std::nullopt;
    }
}

char letterOf(SoftwareUpdateManifest::Kind kind)
{
    switch (kind) {
    case SoftwareUpdateManifest::Kind::directory:
        return 'd';
    case SoftwareUpdateManifest::Kind::link:
        return 'l';
    case SoftwareUpdateManifest::Kind::file:
        break;
    }
    return 'f';
}

// "d 0755 path": a kind, four octal digits, a path.
std::optional<SoftwareUpdateManifest::Entry> parseEntry(const QByteArray& line)
{
    // Eight bytes is the shortest possible entry, such as "d 0755 b". Checking the size first also
    // keeps the fixed positions read here and below within the line.
    if (line.size() < 8 || line[1] != ' ' || line[6] != ' ')
        return std::nullopt;
    const auto kind = kindOf(line[0]);
    const QByteArray digits = line.mid(2, 4);
    if (!kind || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '7'; }))
        return std::nullopt;
    // Everything from the eighth byte on is the path, so spaces inside it are kept.
    const QString path = QFile::decodeName(line.mid(7));
    if (!isPlainRelativePath(path))
        return std::nullopt;
    return SoftwareUpdateManifest::Entry { path, *kind, static_cast<mode_t>(digits.toUInt(nullptr, 8)) };
}

} // namespace

std::optional<SoftwareUpdateManifest> SoftwareUpdateManifest::parse(const QByteArray& contents)
{
    QList<QByteArray> lines = contents.split('\n');
    const bool updaterForm = !lines.isEmpty() && lines.front() == formLine;
    if (updaterForm)
        lines.removeFirst();
    SoftwareUpdateManifest manifest;
    for (const QByteArray& line : lines) {
        // Text ending in a newline splits into a last empty line, which must not count as a bad
        // path. Empty contents therefore give a manifest without entries, not a failure.
        if (line.isEmpty())
            continue;
        if (updaterForm) {
            const auto entry = parseEntry(line);
            if (!entry)
                return std::nullopt;
            manifest.entries << *entry;
            continue;
        }
        const QString path = QFile::decodeName(line);
        if (!isPlainRelativePath(path))
            return std::nullopt;
        manifest.entries << Entry { path, Kind::file, 0 };
    }
    return manifest;
}

SoftwareUpdateManifest SoftwareUpdateManifest::describing(const SoftwareUpdateTree::Listing& listing)
{
    SoftwareUpdateManifest manifest;
    // The kind comes from the mode and not from which list held the path, because a listing keeps
    // links among its files. A path without a recorded mode reads as 0 and becomes a file with no
    // permission bits.
    const auto add = [&](const QString& path) {
        const mode_t mode = listing.modes.value(path);
        const Kind kind = S_ISDIR(mode) ? Kind::directory : S_ISLNK(mode) ? Kind::link : Kind::file;
        // The mask drops the file type bits and keeps the permissions with setuid, setgid and
        // sticky: 040755 becomes 0755.
        manifest.entries << Entry { path, kind, static_cast<mode_t>(mode & 07777) };
    };
    for (const QString& directory : listing.directories)
        add(directory);
    for (const QString& file : listing.files)
        add(file);
    // Equality compares entries in order, so sorting lets two descriptions of the same tree
    // compare equal.
    std::ranges::sort(manifest.entries, {}, &Entry::path);
    return manifest;
}

QByteArray SoftwareUpdateManifest::serialized() const
{
    // Sorts a copy: the method is const, and parsed entries keep the order of their lines.
    QList<Entry> sorted = entries;
    std::ranges::sort(sorted, {}, &Entry::path);
    QByteArray text = formLine + '\n';
    for (const Entry& entry : sorted) {
        text += letterOf(entry.kind);
        // parseEntry expects exactly four octal digits, so 0644, which converts to "644", is
        // padded back to "0644".
        text += ' ' + QByteArray::number(entry.permissions & 07777, 8).rightJustified(4, '0') + ' '
            + QFile::encodeName(entry.path) + '\n';
    }
    return text;
}

QStringList SoftwareUpdateManifest::files() const
{
    QStringList paths;
    for (const Entry& entry : entries) {
        if (entry.kind != Kind::directory)
            paths << entry.path;
    }
    return paths;
}

bool SoftwareUpdateManifest::covers(const SoftwareUpdateTree::Listing& listing) const
{
    QSet<QString> files;
    QSet<QString> directories;
    // An entry "share/vantro/x" also adds "share" and "share/vantro" to the directories. Links go
    // in with the files, as they do in a listing.
    for (const Entry& entry : entries) {
        (entry.kind == Kind::directory ? directories : files).insert(entry.path);
        // Every directory on the way to a listed entry is the install's own as well.
        for (qsizetype slash = entry.path.indexOf(u'/'); slash > 0;
             slash = entry.path.indexOf(u'/', slash + 1))
            directories.insert(entry.path.left(slash));
    }
    // The check runs one way: listed entries that the tree lacks do not matter, and permissions
    // are not compared.
    return std::ranges::all_of(listing.files, [&](const QString& file) { return files.contains(file); })
        && std::ranges::all_of(
            listing.directories, [&](const QString& directory) { return directories.contains(directory); });
}

} // namespace vantro
