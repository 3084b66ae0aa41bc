/*
 * Checks how a portal value becomes a reduce-motion answer, first through the static conversion
 * alone and then through a source whose bus is not connected.
 */
#include "Platform/Appearance/PortalReduceMotionSource.h"

#include <gtest/gtest.h>

#include <QDBusVariant>

namespace vantro {
namespace {

// Only "animations off" reduces motion, wrapped in variants as the portal may send it or not.
TEST(PortalReduceMotionSource, OnlyAnimationsOffReducesMotion)
{
    const auto wrapped = [](const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); };
    // QVariant would convert both the text "false" and the number 0 to false, so these rows demand
    // a held bool, not a convertible value.
    const struct {
        const char* name;
        QVariant value;
        bool reduces;
    } cases[] = {
        { "off", false, true },
        { "on", true, false },
        { "off, wrapped", wrapped(false), true },
        { "off, wrapped twice", wrapped(wrapped(false)), true },
        { "on, wrapped", wrapped(true), false },
        { "no answer", QVariant(), false },
        { "a text", QStringLiteral("false"), false },
        { "a number", QVariant(0), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortalReduceMotionSource::reducesMotion(c.value), c.reduces) << c.name;
}

TEST(PortalReduceMotionSource, WithoutASessionBusThereIsNoReduction)
{
    // No connection was ever opened under this name, so QtDBus gives a disconnected one.
    const PortalReduceMotionSource source(QDBusConnection(QStringLiteral("vantro-not-connected")));
    EXPECT_FALSE(source.followsChanges());
    EXPECT_FALSE(source.reducesMotion());
}

} // namespace
} // namespace vantro
