/*
 * Keeps user defaults in a single file that is read afresh by each getter and setter, with no
 * values held in memory between calls. The setters all go through change(), which loads the map,
 * lets the caller edit it and writes it back whole. load() tells three outcomes apart: no file
 * gives empty contents, a failed read gives nothing, and bytes the format does not accept are
 * carried along so that change() can set them aside before it replaces the file.
 */
#include "Platform/Defaults/QSettingsUserDefaults.h"

#include "Platform/Defaults/UserDefaultsFileFormat.h"
#include "Support/ResolvedDirectory.h"
#include "Support/SecureFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

namespace vantro {
namespace {

// Keys are percent-encoded in the file, as QSettings kept them: it read "/" in a key as a
// group separator and folded repeated slashes. The product's keys (letters, digits, ".",
// "-") are unchanged by it.
QString settingsKey(const QString& key)
{
    // "a/b" becomes "a%2Fb". The encoded form is plain ASCII, so fromLatin1() loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(key));
}

QVariant toVariant(const UserDefaultsValue& value)
{
    return std::visit(
        [](const auto& alternative) -> QVariant {
            using T = std::decay_t<decltype(alternative)>;
            // Stored as qlonglong so that the variant carries the LongLong type fromVariant()
            // looks for.
            if constexpr (std::is_same_v<T, qint64>)
                return QVariant(static_cast<qlonglong>(alternative));
            else
                return QVariant(alternative);
        },
        value);
}

// Matches the stored type exactly and converts nothing: a double or a plain int yields no value. A
// new alternative in UserDefaultsValue needs a case here, or it could be written but not read
// back.
std::optional<UserDefaultsValue> fromVariant(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return UserDefaultsValue(value.toByteArray());
    case QMetaType::QString:
        return UserDefaultsValue(value.toString());
    case QMetaType::QStringList:
        return UserDefaultsValue(value.toStringList());
    case QMetaType::Bool:
        return UserDefaultsValue(value.toBool());
    case QMetaType::LongLong:
        return UserDefaultsValue(static_cast<qint64>(value.toLongLong()));
    default:
        return std::nullopt;
    }
}

SecureFile::WriteOptions privateFileOptions()
{
    SecureFile::WriteOptions options;
    // Read and write for the owner alone.
    options.mode = 0600;
    options.directory = { SecureFile::Creation::all, /*restrictMode=*/true };
    return options;
}

} // namespace

QSettingsUserDefaults::QSettingsUserDefaults(const QString& filePath)
    : m_filePath(filePath)
{
}

QSettingsUserDefaults::~QSettingsUserDefaults() = default;

QString QSettingsUserDefaults::standardFilePath()
{
    // Links in the configuration folder's own path are the user's choice and are resolved
    // here; below it, the file access refuses them.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString base = ResolvedDirectory::resolve(location);
    return base + QStringLiteral("/Vantro/") + QLatin1StringView(domain) + QStringLiteral(".json");
}

QString QSettingsUserDefaults::filePath() const
{
    return m_filePath;
}

std::optional<QSettingsUserDefaults::Contents> QSettingsUserDefaults::load() const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = SecureFile::read(m_filePath, maximumFileBytes);
    } catch (const SecureFileError& error) {
        // A folder that does not exist yet holds no file.
        if (error.code() == SecureFileError::Code::systemError && error.systemErrorCode() == ENOENT)
            return Contents {};
        // Kept distinct from an absent file: change() gives up on it, whereas empty contents would
        // let the next setter replace settings that merely could not be read.
        return std::nullopt;
    }
    if (!bytes)
        return Contents {};
    Contents contents;
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!UserDefaultsFileFormat::read(buffer, contents.values)) {
        // The failed read may have filled in part of the map, so it is emptied. The buffer still
        // refers to these bytes and must not be used after the move.
        contents.values.clear();
        contents.unrecognisedBytes = std::move(*bytes);
    }
    return contents;
}

bool QSettingsUserDefaults::change(const std::function<void(QSettings::SettingsMap&)>& edit)
{
    std::optional<Contents> contents = load();
    if (!contents)
        return false;
    edit(contents->values);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Serialised into memory before any file is touched, so a failure here leaves the disk as it
    // was.
    if (!UserDefaultsFileFormat::write(buffer, contents->values))
        return false;
    try {
        // The copy has to come first: if writing it throws, the catch below returns before the
        // original is replaced.
        if (contents->unrecognisedBytes) {
            // The UTC time down to the millisecond keeps a later copy from taking the name of an
            // earlier one.
            const QString aside = m_filePath + QStringLiteral(".unreadable-")
                + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
            SecureFile::write(*contents->unrecognisedBytes, aside, privateFileOptions());
        }
        SecureFile::write(bytes, m_filePath, privateFileOptions());
    } catch (const SecureFileError&) {
        return false;
    }
    return true;
}

// An unreadable file, an absent key and a stored type that fromVariant() does not accept all give
// the same empty result.
std::optional<UserDefaultsValue> QSettingsUserDefaults::object(const QString& key) const
{
    const std::optional<Contents> contents = load();
    if (!contents)
        return std::nullopt;
    const auto found = contents->values.constFind(settingsKey(key));
    if (found == contents->values.constEnd())
        return std::nullopt;
    return fromVariant(found.value());
}

void QSettingsUserDefaults::setObject(const QString& key, const UserDefaultsValue& value)
{
    // The outcome of change() is not passed on; a caller who needs to know has to read the key
    // back with object().
    change([&](QSettings::SettingsMap& values) { values.insert(settingsKey(key), toVariant(value)); });
}

void QSettingsUserDefaults::removeObject(const QString& key)
{
    // The file is written even when the key was absent, and created if there was none.
    change([&](QSettings::SettingsMap& values) { values.remove(settingsKey(key)); });
}

void QSettingsUserDefaults::removeAll()
{
    // Leaves a file with an empty map behind instead of deleting it.
    change([](QSettings::SettingsMap& values) { values.clear(); });
}

bool QSettingsUserDefaults::isEmpty() const
{
    const std::optional<Contents> contents = load();
    // An absent file counts as empty. One that cannot be read or recognised does not, so it is not
    // mistaken for a fresh start.
    return contents && contents->values.isEmpty() && !contents->unrecognisedBytes;
}

} // namespace vantro
