/*
 * Checks frame sizes on both sides of each limit: a frame passes when its byte count is even,
 * above zero and at most 6400, and the other sizes must throw invalidFrame.
 */
#include "Domain/AudioFramePolicy.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(AudioFramePolicyTest, AcceptsOnlyWholeSamplesUpToTwoHundredMilliseconds)
{
    struct Case {
        qsizetype bytes;
        bool valid;
    };
    const Case cases[] = {
        { 0, false }, // empty
        { 1, false }, // half a sample
        { 2, true }, // the smallest frame
        { 3200, true }, { 6399, false }, // odd
        { 6400, true }, // the largest frame
        { 6401, false }, { 6402, false }, // whole samples, but too long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray frame(c.bytes, '\x01');
        if (c.valid) {
            EXPECT_NO_THROW(AudioFramePolicy::validate(frame));
            continue;
        }
        // Reaching the line after the call is itself the failure; an exception of another type
        // would escape the catch and fail the test too.
        try {
            AudioFramePolicy::validate(frame);
            ADD_FAILURE() << "accepted";
        } catch (const AudioFramePolicy::Error& error) {
            EXPECT_EQ(error.code(), AudioFramePolicy::Error::Code::invalidFrame);
        }
    }
}

} // namespace
} // namespace vantro
