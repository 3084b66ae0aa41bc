/*
 * Feeds the provider scripted reads of a device number, an identifier and a display name, and
 * checks which identity or error code comes out. A helper folds the returned identity and the
 * thrown code into one variant, so a table row can state either result. The first test injects the
 * reads as callbacks and records their order; the second puts a fake monitor behind the provider
 * and changes its default source between calls. The last test covers the identity's JSON form
 * without a provider.
 */
#include "Audio/PulseAudioInputDeviceProvider.h"
#include "Audio/VantroInputDeviceError.h"
#include "Platform/Audio/FakeDefaultAudioSourceMonitor.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>
#include <vector>

namespace vantro {
namespace {

using Code = VantroInputDeviceError::Code;
using Outcome = std::variant<VantroInputDeviceIdentity, Code>;

// Catches VantroInputDeviceError alone, so a foreign exception that leaks out of the provider
// fails the test instead of passing as a code.
Outcome outcomeOf(const VantroInputDeviceProviding& provider)
{
    try {
        return provider.currentInputDevice();
    } catch (const VantroInputDeviceError& error) {
        return error.code();
    }
}

struct ReaderCase {
    const char* name;
    bool idFails;
    std::uint32_t id;
    bool uidFails;
    QString uid;
    bool nameFails;
    QString displayName;
    Outcome expected;
};

TEST(PulseAudioInputDeviceProviderTest, TrimsTheReadsAndMapsEveryFailure)
{
    // An identifier of three spaces trims to nothing and is refused, while number 0 is accepted.
    // In the last row the identifier is empty and the name read throws: unavailable is expected,
    // so texts are judged after the reads.
    const std::vector<ReaderCase> cases {
        { "plain", false, 7, false, "alsa_input.usb", false, "USB Mic", VantroInputDeviceIdentity { "alsa_input.usb", "USB Mic" } },
        { "name with leading space and trailing newline", false, 7, false, "mic", false, " Built-in\n",
            VantroInputDeviceIdentity { "mic", "Built-in" } },
        { "index 0 is a real source", false, 0, false, "first", false, "First", VantroInputDeviceIdentity { "first", "First" } },
        { "identifier of spaces", false, 7, false, "   ", false, "Mic", Code::invalidIdentity },
        { "empty name", false, 7, false, "mic", false, "\t\n", Code::invalidIdentity },
        { "no device number", false, PulseAudioInputDeviceProvider::noDevice, false, "mic", false, "Mic",
            Code::invalidIdentity },
        { "default read fails", true, 7, false, "mic", false, "Mic", Code::unavailable },
        { "identifier read fails", false, 7, true, "", false, "Mic", Code::unavailable },
        { "name read fails", false, 7, false, "mic", true, "", Code::unavailable },
        { "failure wins over an empty text", false, 7, false, "", true, "", Code::unavailable },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        PulseAudioInputDeviceProvider provider(
            [&] {
                calls.push_back("id");
                if (c.idFails)
                    throw std::runtime_error("no server");
                return c.id;
            },
            [&](std::uint32_t id) {
                calls.push_back("uid");
                // The number from the first read must reach both later reads unchanged, 0 and
                // noDevice included.
                EXPECT_EQ(id, c.id);
                if (c.uidFails)
                    throw 42; // not even an exception type: still unavailable
                return c.uid;
            },
            [&](std::uint32_t id) {
                calls.push_back("name");
                EXPECT_EQ(id, c.id);
                if (c.nameFails)
                    throw std::runtime_error("gone");
                return c.displayName;
            });
        EXPECT_EQ(outcomeOf(provider), c.expected);
        // The reads stop at the first failure, in this order.
        std::vector<std::string> expectedCalls { "id", "uid", "name" };
        if (c.idFails)
            expectedCalls.resize(1);
        else if (c.uidFails)
            expectedCalls.resize(2);
        // The noDevice row also expects all three calls, so that number must not cut the reads
        // short.
        EXPECT_EQ(calls, expectedCalls);
    }
}

TEST(PulseAudioInputDeviceProviderTest, FollowsTheMonitorsDefaultSource)
{
    auto monitor = std::make_shared<FakeDefaultAudioSourceMonitor>();
    // One provider serves all three steps, so it has to ask the monitor on each call and not keep
    // its first answer.
    PulseAudioInputDeviceProvider provider(monitor);
    EXPECT_EQ(outcomeOf(provider), Outcome(Code::unavailable)) << "no default source";

    monitor->setDefaultSource(DefaultAudioSource { 3, "vmic", " VirtualMic " });
    EXPECT_EQ(outcomeOf(provider), Outcome(VantroInputDeviceIdentity { "vmic", "VirtualMic" }));

    monitor->setDefaultSource(DefaultAudioSource { 0, "pipemic", "" });
    EXPECT_EQ(outcomeOf(provider), Outcome(Code::invalidIdentity)) << "a source without a description";
}

TEST(VantroInputDeviceIdentityTest, EncodesAndDecodesItsTwoKeys)
{
    const VantroInputDeviceIdentity identity { "vmic", "VirtualMic" };
    // QJsonObject keeps its keys sorted, which puts displayName before uid in the text.
    EXPECT_EQ(QJsonDocument(identity.toJson()).toJson(QJsonDocument::Compact),
        QByteArray(R"({"displayName":"VirtualMic","uid":"vmic"})"));
    EXPECT_EQ(VantroInputDeviceIdentity::fromJson(identity.toJson()), identity);

    // A missing key, a value that is no string and an additional key must each be refused.
    const std::vector<const char*> refused {
        R"({"uid":"vmic"})",
        R"({"displayName":"VirtualMic"})",
        R"({"uid":1,"displayName":"VirtualMic"})",
        R"({"uid":"vmic","displayName":null})",
        R"({"uid":"vmic","displayName":"VirtualMic","extra":true})",
    };
    for (const char* json : refused) {
        SCOPED_TRACE(json);
        EXPECT_EQ(VantroInputDeviceIdentity::fromJson(QJsonDocument::fromJson(json).object()), std::nullopt);
    }
}

} // namespace
} // namespace vantro
