/*
 * Tests the stored distance-gate profile from two sides: whether isValid lets it serve the device
 * that asks, and whether toJson and fromJson agree on the stored text. In the validity table a row
 * alters a good profile, the asking identity or both, and names the expected verdict. The JSON
 * tests pin the written bytes, then cover round trips, key order and input that must be refused.
 * Reading and validity are separate steps: fromJson accepts a level of -1e300, although isValid
 * refuses levels under -120.
 */
#include "Audio/VantroDistanceGateProfile.h"
#include "Support/JsonEncodingError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vantro {
namespace {

// The thresholds follow from the levels: open is the larger of quiet + 8 and speech - 4, so
// max(-42, -34) = -34, and hold lies 2 below it at -36. Changing one level alone can break this
// relation, which is why setLevels recomputes both thresholds.
VantroDistanceGateProfile validProfile()
{
    return VantroDistanceGateProfile {
        .device = VantroInputDeviceIdentity { "usb-mic-1", "USB Microphone" },
        .quietP95DBFS = -50,
        .speechP20DBFS = -30,
        .openThresholdDBFS = -34,
        .holdThresholdDBFS = -36,
        .createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 250), QTimeZone::utc()),
        .algorithmVersion = 1,
    };
}

// ---- isValid ----

struct ValidityCase {
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(VantroDistanceGateProfile&, VantroInputDeviceIdentity&)> change;
    bool valid;

    friend void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.name; }
};

class VantroDistanceGateProfileValidity : public testing::TestWithParam<ValidityCase> { };

TEST_P(VantroDistanceGateProfileValidity, DecidesWhetherAStoredProfileServesTheDevice)
{
    VantroDistanceGateProfile profile = validProfile();
    // A copy taken before the change, so altering the stored uid leaves the asking one as it was,
    // and the other way round.
    VantroInputDeviceIdentity asking = profile.device;
    GetParam().change(profile, asking);
    EXPECT_EQ(profile.isValid(asking), GetParam().valid);
}

// Sets both levels and the thresholds that follow from them.
void setLevels(VantroDistanceGateProfile& profile, double quiet, double speech)
{
    profile.quietP95DBFS = quiet;
    profile.speechP20DBFS = speech;
    // For -50 and -40 this gives max(-42, -44) = -42 and a hold of -44. As the thresholds fit the
    // levels, a row that uses this helper can be refused only for the range of its levels or for
    // the distance between them.
    profile.openThresholdDBFS = std::max(quiet + 8, speech - 4);
    profile.holdThresholdDBFS = profile.openThresholdDBFS - 2;
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The rows cover identity, version, date, the level range from -120 to 0 with both ends allowed,
// the minimum distance of 10 dB, and the thresholds. Pairs just inside and just outside a limit
// fix where it lies: the threshold tolerance falls between half a millionth, accepted, and two
// millionths, refused.
INSTANTIATE_TEST_SUITE_P(Table, VantroDistanceGateProfileValidity,
    testing::Values(ValidityCase { "Unchanged", [](auto&, auto&) {}, true },
        ValidityCase {
            "OtherDisplayName", [](auto&, auto& asking) { asking.displayName = "Renamed"; }, true },
        ValidityCase { "AskingUidWithTrailingSpace", [](auto&, auto& asking) { asking.uid += ' '; }, false },
        ValidityCase { "StoredUidWithTrailingSpace", [](auto& p, auto&) { p.device.uid += ' '; }, false },
        ValidityCase { "BothUidsWithTheSameTrailingSpace",
            [](auto& p, auto& asking) {
                // Equal uids match even with a space at the end, so the two rows above are refused
                // for the difference and not for the space itself.
                p.device.uid += ' ';
                asking.uid += ' ';
            },
            true },
        ValidityCase {
            "UidInOtherCase", [](auto&, auto& asking) { asking.uid = asking.uid.toUpper(); }, false },
        ValidityCase { "OtherUid", [](auto&, auto& asking) { asking.uid = "usb-mic-2"; }, false },
        ValidityCase { "CanonicallyEquivalentUids",
            [](auto& p, auto& asking) {
                // One uid holds the single character U+00E9, the other an e followed by the
                // combining accent U+0301. QString's == compares code units and would call them
                // different, so the match needs both sides normalized first.
                p.device.uid = QString::fromUtf8("caf\u00e9");
                asking.uid = QString::fromUtf8("cafe\u0301");
            },
            true },
        ValidityCase { "BlankStoredUid",
            [](auto& p, auto& asking) {
                // Both sides get the same whitespace, so the refusal can come only from the uid
                // being blank, not from a mismatch.
                p.device.uid = " \n\t";
                asking.uid = p.device.uid;
            },
            false },
        ValidityCase { "EmptyUids",
            [](auto& p, auto& asking) {
                p.device.uid.clear();
                asking.uid.clear();
            },
            false },
        ValidityCase { "BlankAskingUid", [](auto&, auto& asking) { asking.uid = "\n"; }, false },
        ValidityCase { "AlgorithmVersion2", [](auto& p, auto&) { p.algorithmVersion = 2; }, false },
        ValidityCase { "AlgorithmVersion0", [](auto& p, auto&) { p.algorithmVersion = 0; }, false },
        ValidityCase { "InvalidDate", [](auto& p, auto&) { p.createdAt = QDateTime(); }, false },
        ValidityCase { "QuietAtTheFloor", [](auto& p, auto&) { setLevels(p, -120, -30); }, true },
        ValidityCase { "QuietBelowTheFloor", [](auto& p, auto&) { setLevels(p, -120.0001, -30); }, false },
        ValidityCase { "SpeechAtFullScale", [](auto& p, auto&) { setLevels(p, -50, 0); }, true },
        ValidityCase { "SpeechAboveFullScale", [](auto& p, auto&) { setLevels(p, -50, 0.0001); }, false },
        ValidityCase { "QuietNotANumber", [](auto& p, auto&) { p.quietP95DBFS = nan; }, false },
        ValidityCase { "SpeechInfinite", [](auto& p, auto&) { p.speechP20DBFS = infinity; }, false },
        ValidityCase { "HoldNotANumber", [](auto& p, auto&) { p.holdThresholdDBFS = nan; }, false },
        ValidityCase { "ExactlyTenDecibels", [](auto& p, auto&) { setLevels(p, -50, -40); }, true },
        ValidityCase { "UnderTenDecibels", [](auto& p, auto&) { setLevels(p, -50, -40.0001); }, false },
        ValidityCase {
            "OpenOffByTwoMillionths", [](auto& p, auto&) { p.openThresholdDBFS += 0.000002; }, false },
        ValidityCase {
            "OpenOffByHalfAMillionth", [](auto& p, auto&) { p.openThresholdDBFS -= 0.0000005; }, true },
        ValidityCase {
            "HoldOffByTwoMillionths", [](auto& p, auto&) { p.holdThresholdDBFS -= 0.000002; }, false },
        ValidityCase { "OpenFromTheSmallerCandidate",
            [](auto& p, auto&) {
                // Quiet + 8 is -42 here, while the larger candidate, speech - 4, is -34. Hold
                // moves along to -44 so that its distance of 2 stays right and only the choice of
                // candidate is wrong.
                p.openThresholdDBFS = p.quietP95DBFS + 8;
                p.holdThresholdDBFS = p.openThresholdDBFS - 2;
            },
            false }),
    [](const testing::TestParamInfo<ValidityCase>& info) { return info.param.name; });

// ---- JSON form ----

TEST(VantroDistanceGateProfileJsonTest, WritesTheCompactStoredForm)
{
    VantroDistanceGateProfile profile {
        .device = VantroInputDeviceIdentity { "mic-1", "Desk Mic" },
        .quietP95DBFS = -50.5,
        .speechP20DBFS = -30.25,
        .openThresholdDBFS = -34.25,
        .holdThresholdDBFS = -36.25,
        // Seconds since 2001-01-01T00:00:00Z.
        .createdAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 500), QTimeZone::utc()),
        .algorithmVersion = 1,
    };
    // Compared byte for byte: keys stand in alphabetical order on both levels, with no whitespace,
    // and the date 10 s 500 ms after the reference becomes 10.5.
    EXPECT_EQ(profile.toJson(),
        QByteArrayLiteral("{\"algorithmVersion\":1,\"createdAt\":10.5,"
                          "\"device\":{\"displayName\":\"Desk Mic\",\"uid\":\"mic-1\"},"
                          "\"holdThresholdDBFS\":-36.25,\"openThresholdDBFS\":-34.25,"
                          "\"quietP95DBFS\":-50.5,\"speechP20DBFS\":-30.25}"));

    // Dates before the reference date count backwards: 100 s after 1970-01-01.
    profile.createdAt = QDateTime::fromSecsSinceEpoch(100, QTimeZone::utc());
    const QJsonObject object = QJsonDocument::fromJson(profile.toJson()).object();
    // The reference date lies 978,307,200 s after 1970-01-01, and 100 - 978,307,200 =
    // -978,307,100.
    EXPECT_EQ(object.value("createdAt").toDouble(), -978'307'100.0);
}

TEST(VantroDistanceGateProfileJsonTest, RoundTripsEveryField)
{
    VantroDistanceGateProfile profile = validProfile();
    profile.device
        = VantroInputDeviceIdentity { QString::fromUtf8("Mic \u00e9 \"quoted\" \u9ea6\u514b\u98ce"),
              QString::fromUtf8("\u6d4b\u8bd5\u9ea6\u514b\u98ce") };
    // These levels use the full precision of a double; a writer that kept fewer digits would bring
    // back other values.
    profile.quietP95DBFS = -53.33038730917204;
    profile.speechP20DBFS = -9.030894126474012;
    profile.openThresholdDBFS = -13.030894126474012;
    profile.holdThresholdDBFS = -15.030894126474012;
    profile.createdAt = QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc());

    const std::optional<VantroDistanceGateProfile> decoded
        = VantroDistanceGateProfile::fromJson(profile.toJson());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, profile);
    // The fraction .999 has no exact binary form, so a reader that cut off the excess instead of
    // rounding could land on 998 ms.
    EXPECT_EQ(decoded->createdAt.toMSecsSinceEpoch(), profile.createdAt.toMSecsSinceEpoch());
}

TEST(VantroDistanceGateProfileJsonTest, ReadsKeysInAnyOrderAndIgnoresOthers)
{
    const QByteArray text = R"({"speechP20DBFS":-30,"extra":[1,2],"createdAt":-0.25,"algorithmVersion":1,
        "holdThresholdDBFS":-36,"device":{"uid":"a","displayName":"A","model":"x"},
        "openThresholdDBFS":-34,"quietP95DBFS":-50})";
    const std::optional<VantroDistanceGateProfile> decoded = VantroDistanceGateProfile::fromJson(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->device, (VantroInputDeviceIdentity { "a", "A" }));
    EXPECT_EQ(decoded->quietP95DBFS, -50);
    // A quarter of a second before 2001-01-01 UTC is 23:59:59.750 on the last day of 2000.
    EXPECT_EQ(decoded->createdAt, QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59, 750), QTimeZone::utc()));
    EXPECT_EQ(decoded->algorithmVersion, 1);
}

TEST(VantroDistanceGateProfileJsonTest, RefusesAValueThatLacksAKeyOrHasTheWrongType)
{
    const QJsonObject stored = QJsonDocument::fromJson(validProfile().toJson()).object();
    // The control: the unaltered object must be readable, or the refusals of its altered copies
    // would prove nothing. QJsonDocument writes it indented, so whitespace between tokens has to
    // be accepted as well.
    ASSERT_TRUE(VantroDistanceGateProfile::fromJson(QJsonDocument(stored).toJson()));

    // The keys come from the written form, so a field added to toJson is checked as mandatory
    // without a change here.
    for (const QString& key : stored.keys()) {
        QJsonObject missing = stored;
        missing.remove(key);
        EXPECT_FALSE(VantroDistanceGateProfile::fromJson(QJsonDocument(missing).toJson()))
            << key.toStdString();
    }
    for (const QString& key : { QStringLiteral("uid"), QStringLiteral("displayName") }) {
        QJsonObject device = stored.value("device").toObject();
        device.remove(key);
        QJsonObject missing = stored;
        missing.insert("device", device);
        EXPECT_FALSE(VantroDistanceGateProfile::fromJson(QJsonDocument(missing).toJson()))
            << key.toStdString();
    }

    // The default QJsonValue is null, so that row has the key but no value. 1.5 is a number, yet
    // not a whole one, and the last row hides its wrong type one level down, in the uid.
    const std::pair<const char*, QJsonValue> wrongTypes[] = {
        { "quietP95DBFS", QJsonValue("-50") },
        { "openThresholdDBFS", QJsonValue() },
        { "createdAt", QJsonValue("2026-03-01T08:30:15Z") },
        { "algorithmVersion", QJsonValue(1.5) },
        { "algorithmVersion", QJsonValue("1") },
        { "device", QJsonValue("usb-mic-1") },
        { "device", QJsonObject { { "uid", 7 }, { "displayName", "A" } } },
    };
    for (const auto& [key, value] : wrongTypes) {
        QJsonObject changed = stored;
        changed.insert(key, value);
        EXPECT_FALSE(VantroDistanceGateProfile::fromJson(QJsonDocument(changed).toJson())) << key;
    }

    for (const QByteArray& text : { QByteArray(), QByteArray("not json"), QByteArray("[1]"),
             QByteArray("null"), QByteArray("{\"device\":") })
        EXPECT_FALSE(VantroDistanceGateProfile::fromJson(text)) << text.constData();
}

TEST(VantroDistanceGateProfileJsonTest, RefusesToWriteWhatJsonCannotHold)
{
    VantroDistanceGateProfile profile = validProfile();
    profile.openThresholdDBFS = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(profile.toJson(), JsonEncodingError);

    // Starts afresh, so the second throw is owed to the invalid date and not to the NaN left over
    // from the first.
    profile = validProfile();
    profile.createdAt = QDateTime();
    EXPECT_THROW(profile.toJson(), JsonEncodingError);
}

// Whatever the reader accepts, the writer writes, and that reads back to the same profile;
// text the writer could not write (U+0000, a lone surrogate) and bytes that are not exactly
// one JSON value are refused when read.
TEST(VantroDistanceGateProfileJsonTest, WhatIsReadIsWrittenBackOrRefusedAtRead)
{
    // The stored form with `uid` and `level` spliced in.
    const auto stored = [](const QByteArray& uid, const QByteArray& level = "-50") {
        // The arguments go in as raw bytes without escaping: uid between quotation marks, level as
        // a bare number. Rows can therefore build text that no JSON writer would produce.
        return R"({"algorithmVersion":1,"createdAt":10.5,"device":{"displayName":"Desk Mic","uid":")" + uid
            + R"("},"holdThresholdDBFS":-36.25,"openThresholdDBFS":-34.25,"quietP95DBFS":)" + level
            + R"(,"speechP20DBFS":-30.25})";
    };
    // Bytes with a NUL inside need an explicit length, as a QByteArray made from a plain C string
    // would stop there. The extreme numbers are treated differently: a value too small for a
    // double still reads, while -1e400, past the largest double of about 1.8e308, does not.
    const struct {
        const char* label;
        QByteArray text;
        bool readable;
    } cases[] = {
        { "plain", stored("mic-1"), true },
        { "escaped pair", stored(R"(mic-\ud83d\ude00)"), true },
        { "raw U+FEFF in the text", stored("\xEF\xBB\xBFmic"), true },
        { "escaped control character", stored(R"(mic\u001f)"), true },
        { "level far out of range", stored("mic-1", "-1e300"), true },
        { "level too small for a double", stored("mic-1", "-1.0000000000000000001e-330"), true },
        { "level of zero with an exponent", stored("mic-1", "0e-23"), true },
        { "lone high surrogate", stored(R"(mic\ud800)"), false },
        { "lone low surrogate", stored(R"(\udc00mic)"), false },
        { "escaped U+0000", stored(R"(mic\u0000)"), false },
        { "raw NUL in the text", stored(QByteArray("mic\0", 4)), false },
        { "trailing NUL", stored("mic-1") + QByteArray(1, '\0'), false },
        { "NUL then junk", stored("mic-1") + QByteArray(1, '\0') + "}}}", false },
        { "key given twice",
            stored("mic-1").replace(
                "{\"algorithmVersion\":1,", "{\"algorithmVersion\":1,\"algorithmVersion\":1,"),
            false },
        { "level beyond the double range", stored("mic-1", "-1e400"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<VantroDistanceGateProfile> read = VantroDistanceGateProfile::fromJson(c.text);
        EXPECT_EQ(read.has_value(), c.readable);
        if (!read)
            continue;
        QByteArray written;
        ASSERT_NO_THROW(written = read->toJson());
        // Compares profiles and not bytes, because the writer may spell the same text otherwise
        // than the row did, for instance an escaped pair.
        EXPECT_EQ(VantroDistanceGateProfile::fromJson(written), read);
    }
}

} // namespace
} // namespace vantro
