/*
 * Decides whether a gate profile may serve a given device, and converts profiles to and from JSON
 * with the date as seconds since the start of 2001. Decoding checks the structure, the date and
 * the range of the version number, but not the levels, thresholds or device. A decoded profile
 * therefore has to pass isValid() before use.
 */
#include "Audio/VantroDistanceGateProfile.h"

#include "Support/JsonEncodingError.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

#include <QJsonObject>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace vantro {

namespace {

// Writing and reading share these names; changing one makes profiles already stored unreadable.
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

// In dB. With an expected threshold of -44, a stored -44.0000005 passes and -44.00001 does not.
constexpr double thresholdTolerance = 0.000001;

bool isLevel(double value)
{
    return std::isfinite(value) && value >= -120 && value <= 0;
}

} // namespace

bool VantroDistanceGateProfile::isValid(const VantroInputDeviceIdentity& asking) const
{
    // Two blank uids would compare equal below, so they are refused first. Trimming serves this
    // test only.
    if (device.uid.trimmed().isEmpty() || asking.uid.trimmed().isEmpty())
        return false;
    // Exact text, compared as Unicode canonical equivalents: untrimmed, no case folding.
    if (device.uid.normalized(QString::NormalizationForm_D)
        != asking.uid.normalized(QString::NormalizationForm_D))
        return false;
    // A profile of another algorithm version is refused, not converted.
    if (algorithmVersion != currentAlgorithmVersion)
        return false;
    if (!createdAt.isValid())
        return false;
    if (!isLevel(quietP95DBFS) || !isLevel(speechP20DBFS) || !isLevel(openThresholdDBFS)
        || !isLevel(holdThresholdDBFS))
        return false;
    // The same 10 dB minimum that VantroCalibrationPolicy demands when it makes a profile.
    if (speechP20DBFS - quietP95DBFS < 10)
        return false;
    // Recomputes the thresholds from the two percentiles instead of relying on the stored ones.
    // With quiet -60 and speech -40 only -44 and -46 pass, within the tolerance; an open threshold
    // of -45 fails. The formula must stay equal to the one in
    // VantroCalibrationPolicy::makeProfile().
    const double expectedOpen = quietP95DBFS + 8 > speechP20DBFS - 4 ? quietP95DBFS + 8 : speechP20DBFS - 4;
    return std::abs(openThresholdDBFS - expectedOpen) <= thresholdTolerance
        && std::abs(holdThresholdDBFS - (expectedOpen - 2)) <= thresholdTolerance;
}

QByteArray VantroDistanceGateProfile::toJson() const
{
    // An invalid date has no meaningful millisecond count, so it is refused before any JSON is
    // built.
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
    // The strict reader refuses what toJson() could not write again (U+0000, a lone
    // surrogate escape) and a key given twice; keys beyond the seven are passed over.
    try {
        const JsonKeyedContainer object = JsonReader::read(data, maximumJsonBytes).keyedContainer();
        const JsonKeyedContainer device = object.decoder(deviceKey).keyedContainer();
        const QString uid = device.decodeString(uidKey);
        const QString displayName = device.decodeString(displayNameKey);
        const double quiet = object.decodeDouble(quietKey);
        const double speech = object.decodeDouble(speechKey);
        const double open = object.decodeDouble(openKey);
        const double hold = object.decodeDouble(holdKey);
        const double created = object.decodeDouble(createdAtKey);
        // Read as 64 bits and range-checked before the cast to int; otherwise 4294967297 would
        // wrap to 1 and could pass for a real version.
        const qint64 version = object.decodeInteger(algorithmVersionKey);
        const std::optional<QDateTime> createdAt = dateFromSecondsSinceReferenceDate(created);
        if (!createdAt || version < std::numeric_limits<int>::min()
            || version > std::numeric_limits<int>::max())
            return std::nullopt;
        return VantroDistanceGateProfile {
            .device = VantroInputDeviceIdentity { uid, displayName },
            .quietP95DBFS = quiet,
            .speechP20DBFS = speech,
            .openThresholdDBFS = open,
            .holdThresholdDBFS = hold,
            .createdAt = *createdAt,
            .algorithmVersion = static_cast<int>(version),
        };
    } catch (const JsonDecodingError&) {
        // Damaged JSON reads as no profile. Only decoding errors are turned into that answer;
        // other exceptions travel on.
        return std::nullopt;
    }
}

double VantroDistanceGateProfile::secondsSinceReferenceDate(const QDateTime& date)
{
    // The subtraction is done in whole milliseconds, so only the division can round: 978307201500
    // gives 1.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMSecsSinceEpoch) / 1000.0;
}

std::optional<QDateTime> VantroDistanceGateProfile::dateFromSecondsSinceReferenceDate(double seconds)
{
    // Dates are kept to the millisecond; the bound keeps the conversion exact and far inside
    // what QDateTime represents (about ±285 000 years).
    constexpr double bound = 1e13;
    // Checked before the rounding, because llround() has no defined result for NaN or values out
    // of range. At the bound the product is 1e16 ms, well within 64 bits.
    if (!std::isfinite(seconds) || std::abs(seconds) > bound)
        return std::nullopt;
    // Rounding, not truncating, restores the original millisecond when the division in
    // secondsSinceReferenceDate() came out slightly low.
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0)) + referenceDateMSecsSinceEpoch;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace vantro
