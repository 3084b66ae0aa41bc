#include "Audio/VantroDistanceGateProfile.h"

#include "Support/JsonEncodingError.h"
#include "Support/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace vantro {

namespace {

const QString deviceKey = QStringLiteral("device");
const QString uidKey = QStringLiteral("uid");
const QString displayNameKey = QStringLiteral("displayName");
const QString quietKey = QStringLiteral("quietP95DBFS");
const QString speechKey = QStringLiteral("speechP20DBFS");
const QString openKey = QStringLiteral("openThresholdDBFS");
const QString holdKey = QStringLiteral("holdThresholdDBFS");
const QString createdAtKey = QStringLiteral("createdAt");
const QString algorithmVersionKey = QStringLiteral("algorithmVersion");

// 2001-01-01T00:00:00Z, the reference date of the stored form, in milliseconds since 1970.
constexpr qint64 referenceDateMSecsSinceEpoch = 978'307'200'000;

// A stored profile is a few hundred bytes; anything far larger is not one.
constexpr qsizetype maximumJsonBytes = 64 * 1024;

constexpr double thresholdTolerance = 0.000001;

bool isLevel(double value)
{
    return std::isfinite(value) && value >= -120 && value <= 0;
}

std::optional<double> number(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A JSON number that is a whole number in the range of int.
std::optional<int> integer(const QJsonObject& object, const QString& key)
{
    const std::optional<double> value = number(object, key);
    if (!value || std::trunc(*value) != *value || *value < std::numeric_limits<int>::min()
        || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

bool VantroDistanceGateProfile::isValid(const VantroInputDeviceIdentity& asking) const
{
    if (device.uid.trimmed().isEmpty() || asking.uid.trimmed().isEmpty())
        return false;
    // Exact text, compared as Unicode canonical equivalents: untrimmed, no case folding.
    if (device.uid.normalized(QString::NormalizationForm_D)
        != asking.uid.normalized(QString::NormalizationForm_D))
        return false;
    if (algorithmVersion != currentAlgorithmVersion)
        return false;
    if (!createdAt.isValid())
        return false;
    if (!isLevel(quietP95DBFS) || !isLevel(speechP20DBFS) || !isLevel(openThresholdDBFS)
        || !isLevel(holdThresholdDBFS))
        return false;
    if (speechP20DBFS - quietP95DBFS < 10)
        return false;
    const double expectedOpen = quietP95DBFS + 8 > speechP20DBFS - 4 ? quietP95DBFS + 8 : speechP20DBFS - 4;
    return std::abs(openThresholdDBFS - expectedOpen) <= thresholdTolerance
        && std::abs(holdThresholdDBFS - (expectedOpen - 2)) <= thresholdTolerance;
}

QByteArray VantroDistanceGateProfile::toJson() const
{
    if (!createdAt.isValid())
        throw JsonEncodingError(JsonEncodingError::Code::invalidDate);
    const QJsonObject object {
        { deviceKey, QJsonObject { { uidKey, device.uid }, { displayNameKey, device.displayName } } },
        { quietKey, quietP95DBFS },
        { speechKey, speechP20DBFS },
        { openKey, openThresholdDBFS },
        { holdKey, holdThresholdDBFS },
        { createdAtKey, secondsSinceReferenceDate(createdAt) },
        { algorithmVersionKey, algorithmVersion },
    };
    return JsonWriter::write(object, JsonWriter::Options {});
}

std::optional<VantroDistanceGateProfile> VantroDistanceGateProfile::fromJson(const QByteArray& data)
{
    // The levels and the date are fractional numbers, which the strict reader does not read
    // (it reads integers only), so this form is parsed as a document and checked key by key.
    if (data.size() > maximumJsonBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue deviceValue = object.value(deviceKey);
    if (!deviceValue.isObject())
        return std::nullopt;
    const std::optional<QString> uid = text(deviceValue.toObject(), uidKey);
    const std::optional<QString> displayName = text(deviceValue.toObject(), displayNameKey);
    const std::optional<double> quiet = number(object, quietKey);
    const std::optional<double> speech = number(object, speechKey);
    const std::optional<double> open = number(object, openKey);
    const std::optional<double> hold = number(object, holdKey);
    const std::optional<double> created = number(object, createdAtKey);
    const std::optional<int> version = integer(object, algorithmVersionKey);
    if (!uid || !displayName || !quiet || !speech || !open || !hold || !created || !version)
        return std::nullopt;
    const std::optional<QDateTime> createdAt = dateFromSecondsSinceReferenceDate(*created);
    if (!createdAt)
        return std::nullopt;

    return VantroDistanceGateProfile {
        .device = VantroInputDeviceIdentity { *uid, *displayName },
        .quietP95DBFS = *quiet,
        .speechP20DBFS = *speech,
        .openThresholdDBFS = *open,
        .holdThresholdDBFS = *hold,
        .createdAt = *createdAt,
        .algorithmVersion = *version,
    };
}

double VantroDistanceGateProfile::secondsSinceReferenceDate(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMSecsSinceEpoch) / 1000.0;
}

std::optional<QDateTime> VantroDistanceGateProfile::dateFromSecondsSinceReferenceDate(double seconds)
{
    // Dates are kept to the millisecond; the bound keeps the conversion exact and far inside
    // what QDateTime represents (about ±285 000 years).
    constexpr double bound = 1e13;
    if (!std::isfinite(seconds) || std::abs(seconds) > bound)
        return std::nullopt;
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0)) + referenceDateMSecsSinceEpoch;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace vantro
