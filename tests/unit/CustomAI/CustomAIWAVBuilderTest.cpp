// The WAV wrapper: the 44-byte header byte for byte and the inputs it refuses.
#include "CustomAI/CustomAIWAVBuilder.h"
#include "CustomAI/CustomAIPipelineError.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Builds WAV files from raw PCM and checks the result against fixed bytes, then feeds the builder
// lengths it must refuse. The sample bytes follow a changing pattern, so audio that was shifted or
// cut behind the header would not compare equal.
TEST(CustomAIWAVBuilderTest, HeaderOfA3200BytePCM)
{
    QByteArray pcm(3200, '\0');
    for (qsizetype index = 0; index < pcm.size(); ++index)
        pcm[index] = static_cast<char>(index * 7);
    const QByteArray wav = CustomAIWAVBuilder::build(pcm);
    ASSERT_EQ(wav.size(), 3244);
    EXPECT_EQ(wav.left(44).toHex(' '),
        "52 49 46 46 a4 0c 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 80 3e 00 00 00 7d 00 00 02 "
        "00 10 00 "
        "64 61 74 61 80 0c 00 00");
    // Bytes 4..7 hold 3,236 and bytes 40..43 hold 3,200.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 3236u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 3200u);
    EXPECT_EQ(wav.mid(44), pcm);
}

TEST(CustomAIWAVBuilderTest, RefusesWhatNoWAVHolds)
{
    // A sample takes two bytes, so one byte and 3,201 bytes both end in half a sample; empty input
    // is refused as well.
    for (const QByteArray& pcm : { QByteArray(), QByteArray(1, 'a'), QByteArray(3201, 'a') }) {
        try {
            CustomAIWAVBuilder::build(pcm);
            ADD_FAILURE() << pcm.size() << " bytes accepted";
        } catch (const CustomAIPipelineError& error) {
            EXPECT_EQ(error.code(), CustomAIPipelineError::Code::invalidAudio);
        }
    }
    EXPECT_EQ(CustomAIWAVBuilder::build(QByteArray(2, 'a')).size(), 46);
    // The size field at byte 4 counts the audio plus 36 header bytes, and 4,294,967,295 is the
    // most its 32 bits can hold.
    EXPECT_EQ(CustomAIWAVBuilder::maximumPCMBytes + 36, 4294967295);
}

} // namespace
} // namespace vantro
