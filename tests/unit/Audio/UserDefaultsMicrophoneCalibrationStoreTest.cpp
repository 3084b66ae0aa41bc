/*
 * Saves, loads and removes microphone calibration profiles through the store, backed by an
 * in-memory defaults object that the tests can also inspect directly. The key is derived from the
 * device's uid alone and the value is the profile's JSON as bytes. Saving does not validate;
 * loading does, and reports an unusable value as absent without touching it. The store's
 * operations finish through the event loop, so the fixture wraps each one in a helper that waits
 * for the result.
 */
#include "Audio/UserDefaultsMicrophoneCalibrationStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Support/JsonEncodingError.h"
#include "support/EventLoop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <limits>

namespace vantro {
namespace {

// The numbers must agree with each other, because loading rejects a profile whose thresholds do
// not follow from its levels. Speech minus 4 dB is -35.25 and beats quiet plus 8 dB, -44.5; hold
// lies 2 dB below open. All of them are exact in binary, and the 125 ms in `createdAt` show
// whether milliseconds survive the round trip.
VantroDistanceGateProfile profileFor(VantroInputDeviceIdentity device)
{
    return VantroDistanceGateProfile {
        .device = std::move(device),
        .quietP95DBFS = -52.5,
        .speechP20DBFS = -31.25,
        .openThresholdDBFS = -35.25,
        .holdThresholdDBFS = -37.25,
        .createdAt = QDateTime(QDate(2026, 5, 4), QTime(12, 0, 1, 125), QTimeZone::utc()),
        .algorithmVersion = 1,
    };
}

class UserDefaultsMicrophoneCalibrationStoreTest : public testing::Test {
protected:
    std::optional<VantroDistanceGateProfile> load(const VantroInputDeviceIdentity& device)
    {
        return test::runUntilFinished(store.profile(device));
    }
    // An exception raised by the save comes out of this call, which the encoding test relies on.
    void save(const VantroDistanceGateProfile& profile) { test::runUntilFinished(store.save(profile)); }
    void remove(const VantroInputDeviceIdentity& device)
    {
        test::runUntilFinished(store.removeProfile(device));
    }

    // Declared before the store, which is constructed from it: members are initialised in
    // declaration order. Each test gets a new fixture and so starts with nothing stored.
    InMemoryUserDefaults defaults;
    UserDefaultsMicrophoneCalibrationStore store { defaults };
    const VantroInputDeviceIdentity mic { "alsa_input.usb-Blue_Yeti-00.analog-stereo", "Yeti" };
};

TEST_F(UserDefaultsMicrophoneCalibrationStoreTest, KeyIsTheHexOfTheUidBytes)
{
    // The hex covers the UTF-8 bytes in lower-case digits: "AB" is 41 42, and é is the two bytes
    // c3 a9. An empty uid leaves the bare prefix.
    const struct {
        QString uid;
        QString key;
    } cases[] = {
        { "AB", "vantro.microphone-calibration.v1.4142" },
        { "ab", "vantro.microphone-calibration.v1.6162" },
        { QString::fromUtf8("Mic \u00e9"), "vantro.microphone-calibration.v1.4d696320c3a9" },
        { "", "vantro.microphone-calibration.v1." },
        { QString::fromUtf8("\u9ea6"), "vantro.microphone-calibration.v1.e9baa6" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            UserDefaultsMicrophoneCalibrationStore::storageKey(VantroInputDeviceIdentity { c.uid, "any" }),
            c.key)
            << c.uid.toStdString();
        // The display name does not count.
        EXPECT_EQ(
            UserDefaultsMicrophoneCalibrationStore::storageKey(VantroInputDeviceIdentity { c.uid, "other" }),
            c.key);
    }
}

TEST_F(UserDefaultsMicrophoneCalibrationStoreTest, SavesTheJsonFormAsDataAndReadsItBack)
{
    const VantroDistanceGateProfile profile = profileFor(mic);
    save(profile);

    const QString key = UserDefaultsMicrophoneCalibrationStore::storageKey(mic);
    const UserDefaultsRead<QByteArray> stored = defaults.data(key);
    ASSERT_TRUE(stored) << "stored as a data value, not as text";
    // Compares the stored bytes themselves, so a change in the written form is noticed even if the
    // store could still read it back.
    EXPECT_EQ(*stored, profile.toJson());
    EXPECT_EQ(load(mic), profile);

    // The same device under another name still finds its profile.
    EXPECT_EQ(load(VantroInputDeviceIdentity { mic.uid, "Renamed" }), profile);
    // Another device does not; nor does one whose uid differs only in case.
    EXPECT_EQ(load(VantroInputDeviceIdentity { "other", "Yeti" }), std::nullopt);
    // Upper-casing changes the uid's bytes and therefore the key, so nothing is found there.
    EXPECT_EQ(load(VantroInputDeviceIdentity { mic.uid.toUpper(), "Yeti" }), std::nullopt);
}

TEST_F(UserDefaultsMicrophoneCalibrationStoreTest, SavingReplacesAndRemovingForgets)
{
    save(profileFor(mic));
    VantroDistanceGateProfile newer = profileFor(mic);
    // Only the time differs, so loading the older profile by mistake would show in the comparison.
    newer.createdAt = newer.createdAt.addSecs(3600);
    save(newer);
    EXPECT_EQ(load(mic), newer);

    const VantroInputDeviceIdentity other { "usb-2", "Headset" };
    save(profileFor(other));
    remove(mic);
    EXPECT_EQ(load(mic), std::nullopt);
    // A load also gives std::nullopt for an unusable value, so the key is looked up directly to
    // prove that the entry is gone.
    EXPECT_FALSE(defaults.object(UserDefaultsMicrophoneCalibrationStore::storageKey(mic)));
    EXPECT_EQ(load(other), profileFor(other)) << "removing one device leaves the others";
    remove(mic); // nothing stored: not an error
}

TEST_F(UserDefaultsMicrophoneCalibrationStoreTest, AnUnusableStoredValueReadsAsAbsentAndStaysStored)
{
    const QString key = UserDefaultsMicrophoneCalibrationStore::storageKey(mic);
    // The two helpers below each alter one member in a copy of this valid object, so a rejected
    // case can be traced to that member.
    const QJsonObject good = QJsonDocument::fromJson(profileFor(mic).toJson()).object();
    const auto changed = [&](const QString& name, const QJsonValue& value) {
        QJsonObject object = good;
        object.insert(name, value);
        return UserDefaultsValue(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    const auto without = [&](const QString& name) {
        QJsonObject object = good;
        object.remove(name);
        return UserDefaultsValue(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    // For the levels saved here the open threshold has to be -35.25, so -20 does not follow from
    // them. Speech at -45 is only 7.5 dB above the quiet level of -52.5. The last cases have the
    // wrong content or the wrong value type altogether.
    const struct {
        const char* name;
        UserDefaultsValue value;
    } cases[] = {
        { "algorithm version 2", changed("algorithmVersion", 2) },
        { "without quietP95DBFS", without("quietP95DBFS") },
        { "without createdAt", without("createdAt") },
        { "without device", without("device") },
        { "another device's profile",
            changed("device", QJsonObject { { "uid", "x" }, { "displayName", "X" } }) },
        { "thresholds that do not follow", changed("openThresholdDBFS", -20) },
        { "less than 10 dB apart", changed("speechP20DBFS", -45) },
        { "not JSON", UserDefaultsValue(QByteArray("\x01\x02garbage")) },
        { "the JSON as text, not data", UserDefaultsValue(QString::fromUtf8(profileFor(mic).toJson())) },
        { "a number", UserDefaultsValue(qint64(1)) },
    };
    for (const auto& c : cases) {
        // Each round overwrites the same key, so the cases do not depend on one another.
        defaults.setObject(key, c.value);
        EXPECT_EQ(load(mic), std::nullopt) << c.name;
        EXPECT_EQ(defaults.object(key), c.value) << c.name << ": the stored value must stay as it was";
    }
}

TEST_F(UserDefaultsMicrophoneCalibrationStoreTest, WritesWithoutValidatingButNeverHandsBackAnInvalidProfile)
{
    const VantroInputDeviceIdentity unnamed { "", "Unnamed" };
    save(profileFor(unnamed));
    // Finding the data first proves that the write happened, so the std::nullopt below comes from
    // the check on loading.
    EXPECT_TRUE(defaults.data("vantro.microphone-calibration.v1."));
    EXPECT_EQ(load(unnamed), std::nullopt);

    VantroDistanceGateProfile offThreshold = profileFor(mic);
    // The open threshold becomes -34.75 where the levels call for -35.25.
    offThreshold.openThresholdDBFS += 0.5;
    save(offThreshold);
    EXPECT_TRUE(defaults.data(UserDefaultsMicrophoneCalibrationStore::storageKey(mic)));
    EXPECT_EQ(load(mic), std::nullopt);
}

TEST_F(UserDefaultsMicrophoneCalibrationStoreTest, AProfileThatCannotBeEncodedIsNotWritten)
{
    save(profileFor(mic));
    // Snapshot of the raw stored value, to compare after the failed save.
    const std::optional<UserDefaultsValue> before
        = defaults.object(UserDefaultsMicrophoneCalibrationStore::storageKey(mic));

    VantroDistanceGateProfile broken = profileFor(mic);
    // JSON has no notation for infinity, so encoding this profile fails. The earlier value must
    // survive, which means that encoding has to succeed before anything is written.
    broken.quietP95DBFS = std::numeric_limits<double>::infinity();
    EXPECT_THROW(save(broken), JsonEncodingError);
    EXPECT_EQ(defaults.object(UserDefaultsMicrophoneCalibrationStore::storageKey(mic)), before);
    EXPECT_EQ(load(mic), profileFor(mic));
}

} // namespace
} // namespace vantro
