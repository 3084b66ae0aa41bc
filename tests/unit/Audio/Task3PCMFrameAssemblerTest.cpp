/*
 * Feeds numbered byte chunks to the assembler and checks that they come back as 3200-byte frames
 * in stream order. Appending returns the frames a chunk completes and keeps the rest pending;
 * finishing hands out that rest as a short frame, and discarding drops it. After each of these
 * steps the tests also look into the assembler's storage, where bytes that are no longer pending
 * must be zero.
 */
#include "Audio/Task3PCMFrameAssembler.h"
#include "Domain/AudioFramePolicy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantro {
namespace {

// A chunk whose bytes number the stream position, so misplaced bytes show up.
QByteArray chunkAt(qsizetype start, qsizetype size)
{
    QByteArray chunk(size, Qt::Uninitialized);
    // Values run from 1 to 251 and skip 0, so leftover audio cannot pass for zeroed storage. The
    // period of 251 does not divide 3200, so neighbouring frames differ as well.
    for (qsizetype i = 0; i < size; ++i)
        chunk[i] = static_cast<char>(1 + (start + i) % 251);
    return chunk;
}

// Checks that the storage beyond the pending bytes is all zero. The start is capped at the storage
// size, so the iterator cannot pass the end.
bool onlyPendingBytesRemain(const Task3PCMFrameAssembler& assembler)
{
    const auto storage = assembler.storage();
    return std::all_of(storage.begin() + std::min<std::ptrdiff_t>(assembler.pendingSize(), storage.size()),
        storage.end(), [](char byte) { return byte == 0; });
}

TEST(Task3PCMFrameAssemblerTest, CutsChunksIntoWholeFramesAndZeroesWhatLeaves)
{
    Task3PCMFrameAssembler assembler;
    QByteArray stream;
    std::vector<QByteArray> frames;
    for (int i = 0; i < 5; ++i) {
        // Starting at the current stream length continues the numbering across chunks. Four chunks
        // make 2728 bytes, too few for a frame; the fifth makes 3410, one frame and 210 bytes
        // over.
        const QByteArray chunk = chunkAt(stream.size(), 682);
        stream += chunk;
        const auto produced = assembler.append(chunk);
        if (i < 4) {
            EXPECT_TRUE(produced.empty()) << "chunk " << i;
            EXPECT_EQ(assembler.pendingSize(), 682 * (i + 1));
        } else {
            ASSERT_EQ(produced.size(), 1u) << "the fifth chunk completes the first frame";
            EXPECT_EQ(produced[0].size(), 3200);
            EXPECT_EQ(produced[0], stream.left(3200));
            EXPECT_EQ(assembler.pendingSize(), 210);
        }
        for (const auto& frame : produced)
            frames.push_back(frame);
        EXPECT_TRUE(onlyPendingBytesRemain(assembler)) << "chunk " << i;
    }

    // A maximal chunk can complete two frames at once.
    const QByteArray big = chunkAt(stream.size(), 6400);
    stream += big;
    const auto two = assembler.append(big);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], stream.mid(3200, 3200));
    EXPECT_EQ(two[1], stream.mid(6400, 3200));
    EXPECT_EQ(assembler.pendingSize(), 210);
    EXPECT_TRUE(onlyPendingBytesRemain(assembler));

    const QByteArray remainder = assembler.finish();
    // The stream is now 9810 bytes long and three frames have left, so the remainder begins at
    // byte 9600.
    EXPECT_EQ(remainder, stream.mid(9600));
    EXPECT_EQ(assembler.pendingSize(), 0);
    EXPECT_TRUE(onlyPendingBytesRemain(assembler)) << "finish zeroes the remainder it hands out";
}

TEST(Task3PCMFrameAssemblerTest, FinishFlushesOnlyARealRemainder)
{
    Task3PCMFrameAssembler assembler;
    EXPECT_TRUE(assembler.finish().isEmpty()) << "nothing pending, no short frame";

    EXPECT_TRUE(assembler.append(chunkAt(0, 1000)).empty());
    const QByteArray remainder = assembler.finish();
    EXPECT_EQ(remainder, chunkAt(0, 1000));
    EXPECT_TRUE(assembler.finish().isEmpty()) << "a second finish has nothing left";

    EXPECT_EQ(assembler.append(chunkAt(0, 3200)).size(), 1u);
    EXPECT_TRUE(assembler.finish().isEmpty()) << "an exact frame leaves no remainder";
}

TEST(Task3PCMFrameAssemblerTest, DiscardDropsAndZeroesPendingBytes)
{
    Task3PCMFrameAssembler assembler;
    // 3000 bytes stay just short of a frame. Had they survived the discard, the next 3200 bytes
    // would still complete one frame, but one starting with the old bytes, which is why the
    // content is compared below.
    assembler.append(chunkAt(0, 3000));
    assembler.discard();
    EXPECT_EQ(assembler.pendingSize(), 0);
    EXPECT_TRUE(onlyPendingBytesRemain(assembler));
    EXPECT_TRUE(assembler.finish().isEmpty());
    // The assembler keeps working after a discard.
    const auto frames = assembler.append(chunkAt(0, 3200));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], chunkAt(0, 3200));
}

TEST(Task3PCMFrameAssemblerTest, RefusesChunksThatBreakTheFramePolicy)
{
    // Empty and odd sizes are refused, and so is anything over 6400, even when it is even like
    // 6402.
    for (const qsizetype size : { 0, 1, 3, 6401, 6402 }) {
        SCOPED_TRACE(size);
        Task3PCMFrameAssembler assembler;
        // Bytes are pending before the refused call so that the test can tell a clean refusal from
        // one that also loses or extends earlier audio.
        assembler.append(chunkAt(0, 100));
        EXPECT_THROW(assembler.append(chunkAt(0, size)), AudioFramePolicy::Error);
        EXPECT_EQ(assembler.pendingSize(), 100) << "a refused chunk is not kept";
    }
}

} // namespace
} // namespace vantro
