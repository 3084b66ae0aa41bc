/*
 * Sends clipboard hand-overs through a real descriptor and checks what comes back. encode() joins
 * the class's own head() and targetHead() with the raw target bytes, Stream holds the result in an
 * in-memory file, and read() parses it from there. One test compares the parsed targets with the
 * originals, one damages or mis-describes a stream in a different way per case and expects no
 * result, and the last empties a parsed hand-over. Since the encoder uses the production header
 * functions, the round trip shows that both sides agree, not what the byte layout is.
 */
#include "Platform/Clipboard/ClipboardKeeperHandOver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace vantro {
namespace {

using Target = ClipboardKeeperHandOver::Target;

// `bytes` behind a descriptor that reads to their end, as the keeper's standard input does.
class Stream {
public:
    explicit Stream(const std::string& bytes)
        : m_descriptor(::memfd_create("hand-over", MFD_CLOEXEC))
    {
        EXPECT_GE(m_descriptor, 0);
        // Writing leaves the offset at the end; the rewind after it is what lets the reader start
        // at the first byte instead of meeting the end at once.
        EXPECT_EQ(::write(m_descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::lseek(m_descriptor, 0, SEEK_SET);
    }
    ~Stream() { ::close(m_descriptor); }
    std::optional<ClipboardKeeperHandOver> read() const
    {
        return ClipboardKeeperHandOver::read(m_descriptor);
    }

private:
    int m_descriptor;
};

std::string encode(std::uint32_t owner, const std::vector<Target>& targets)
{
    // The head announces the number of targets, so encode() has to know them all before it writes
    // the first one.
    std::string out = ClipboardKeeperHandOver::head(owner, static_cast<std::uint32_t>(targets.size()));
    for (const Target& target : targets)
        out += ClipboardKeeperHandOver::targetHead(
                   target.name, target.type, target.format, target.bytes.size())
            + target.bytes;
    return out;
}

// Chosen to break text-minded code: multi-byte UTF-8, a NUL and a 0xff byte in the middle of data,
// two 32-bit elements in 8 bytes, and an empty target. The explicit lengths 11 and 8 keep
// std::string from stopping at the first NUL.
const std::vector<Target> userCopy {
    { "UTF8_STRING", "UTF8_STRING", 8, "the user's copy ✓" },
    { "text/plain", "text/plain", 8, std::string("nul \0 and \xff", 11) },
    { "application/x-owner-ids", "CARDINAL", 32, std::string("\x01\0\0\0\x02\0\0\0", 8) },
    { "COMPOUND_TEXT", "COMPOUND_TEXT", 8, "" },
};

TEST(ClipboardKeeperHandOverTest, EveryTargetArrivesExactlyAsWritten)
{
    const Stream stream(encode(0x01a00007, userCopy));
    const std::optional<ClipboardKeeperHandOver> read = stream.read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->owner, 0x01a00007u);
    EXPECT_EQ(read->targets, userCopy);
}

// A stream that is cut short, malformed or too large gives nothing at all: the keeper then
// never takes the clipboard with half of the user's copy.
TEST(ClipboardKeeperHandOverTest, AnythingButOneWholeWellFormedHandOverIsRefused)
{
    const std::string whole = encode(7, userCopy);
    const auto withTarget = [](Target target) { return encode(7, { std::move(target) }); };
    const std::vector<Target> tooMany(
        ClipboardKeeperHandOver::targetLimit + 1, Target { "x-one", "x-one", 8, "1" });
    // Several cases are tuned so that one rule decides. The three bytes "abc" would fill a 24-bit
    // element exactly, so only the size 24 is wrong, while six bytes cannot be split into 4-byte
    // elements. The last case announces one byte more than the limit and sends none of them, which
    // spares the test a huge buffer.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "Nothing", "" },
        { "AnotherStream", "VCK2" + whole.substr(4) },
        { "CutInTheHead", whole.substr(0, 10) },
        { "CutInATargetsBytes", whole.substr(0, whole.size() - 3) },
        { "MoreAfterTheEnd", whole + "x" },
        { "TooManyTargets", encode(7, tooMany) },
        { "NamelessTarget", withTarget({ "", "STRING", 8, "x" }) },
        { "OddElementSize", withTarget({ "x-odd", "x-odd", 24, "abc" }) },
        { "BytesThatDoNotFitTheElementSize", withTarget({ "x-ids", "CARDINAL", 32, "abcdef" }) },
        { "NameLongerThanTheLimit",
            withTarget({ std::string(ClipboardKeeperHandOver::nameLimit + 1, 'n'), "STRING", 8, "x" }) },
        { "MoreBytesThanTheLimit",
            ClipboardKeeperHandOver::head(7, 1)
                + ClipboardKeeperHandOver::targetHead(
                    "big", "big", 8, ClipboardKeeperHandOver::byteLimit + 1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary Stream lives to the end of the full expression, so its descriptor is still
        // open while read() runs.
        EXPECT_FALSE(Stream(c.bytes).read());
    }
}

TEST(ClipboardKeeperHandOverTest, ClearingForgetsEveryByte)
{
    const Stream stream(encode(7, userCopy));
    std::optional<ClipboardKeeperHandOver> read = stream.read();
    ASSERT_TRUE(read);
    read->clear();
    EXPECT_TRUE(read->targets.empty());
}

} // namespace
} // namespace vantro
