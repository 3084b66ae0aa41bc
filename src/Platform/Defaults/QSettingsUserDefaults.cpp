#include "Platform/Defaults/QSettingsUserDefaults.h"

#include "Platform/Defaults/UserDefaultsFileFormat.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace vantro {
namespace {

// QSettings reads "/" in a key as a group separator and folds repeated slashes; percent
// encoding keeps every key distinct and exact. The product's keys (letters, digits, ".",
// "-") are unchanged by it.
QString settingsKey(const QString& key)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(key));
}

QVariant toVariant(const UserDefaultsValue& value)
{
    return std::visit(
        [](const auto& alternative) -> QVariant {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, qint64>)
                return QVariant(static_cast<qlonglong>(alternative));
            else
                return QVariant(alternative);
        },
        value);
}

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

} // namespace

QSettingsUserDefaults::QSettingsUserDefaults(const QString& filePath)
    : m_filePath(filePath)
{
}

QSettingsUserDefaults::~QSettingsUserDefaults() = default;

QString QSettingsUserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Vantro/") + QLatin1StringView(domain) + QStringLiteral(".json");
}

QString QSettingsUserDefaults::filePath() const
{
    return m_filePath;
}

std::unique_ptr<QSettings> QSettingsUserDefaults::open() const
{
    return std::make_unique<QSettings>(m_filePath, UserDefaultsFileFormat::format());
}

std::optional<UserDefaultsValue> QSettingsUserDefaults::object(const QString& key) const
{
    const QVariant value = open()->value(settingsKey(key));
    if (!value.isValid())
        return std::nullopt;
    return fromVariant(value);
}

void QSettingsUserDefaults::setObject(const QString& key, const UserDefaultsValue& value)
{
    const std::unique_ptr<QSettings> settings = open();
    const QString stored = settingsKey(key);
    const QVariant previous = settings->value(stored);
    settings->setValue(stored, toVariant(value));
    if (commit(*settings))
        return;
    if (previous.isValid())
        settings->setValue(stored, previous);
    else
        settings->remove(stored);
}

void QSettingsUserDefaults::removeObject(const QString& key)
{
    const std::unique_ptr<QSettings> settings = open();
    const QString stored = settingsKey(key);
    const QVariant previous = settings->value(stored);
    settings->remove(stored);
    if (!commit(*settings) && previous.isValid())
        settings->setValue(stored, previous);
}

void QSettingsUserDefaults::removeAll()
{
    const std::unique_ptr<QSettings> settings = open();
    QList<std::pair<QString, QVariant>> previous;
    for (const QString& stored : settings->allKeys())
        previous.append({ stored, settings->value(stored) });
    settings->clear();
    if (commit(*settings))
        return;
    for (const auto& [stored, value] : previous)
        settings->setValue(stored, value);
}

bool QSettingsUserDefaults::commit(QSettings& settings)
{
    // The status of a QSettings object keeps its first error, so each change uses a fresh
    // object (they share one parsed copy of the file) and asks it about this write alone.
    settings.sync();
    return settings.status() != QSettings::AccessError;
}

} // namespace vantro
