/*
 * Writes and reads the byte stream that carries a clipboard from one process to another. The
 * writing side builds only the headers, head() once and targetHead() before each target, and the
 * caller sends the target's bytes itself. read() takes the same fields back in the same order
 * through small helpers that each report failure, so any short read ends the whole parse. Content
 * already gathered is overwritten by clear() before a failure is returned.
 */
#include "Platform/Clipboard/ClipboardKeeperHandOver.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace vantro {

namespace {

constexpr char magic[4] = { 'V', 'C', 'K', '1' };

// Lowest byte first, whatever the machine's own order: 258 in 4 bytes becomes 02 01 00 00.
void put(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Fills `buffer` from the descriptor; false at an early end or an error.
bool readExactly(int descriptor, char* buffer, std::size_t length)
{
    // A pipe may deliver less than asked, so the loop goes on from where the last read stopped. A
    // length of 0 succeeds without reading.
    while (length > 0) {
        const ssize_t got = ::read(descriptor, buffer, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads what put() wrote; `bytes` must be at most 8, the size of the buffer.
std::optional<std::uint64_t> take(int descriptor, int bytes)
{
    unsigned char buffer[8] {};
    if (!readExactly(descriptor, reinterpret_cast<char*>(buffer), static_cast<std::size_t>(bytes)))
        return std::nullopt;
    std::uint64_t value = 0;
    // From the highest byte down: 02 01 00 00 gives 0, 0, 1, then 1 * 256 + 2 = 258.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | buffer[i];
    return value;
}

bool takeString(int descriptor, std::string& out, std::uint64_t limit)
{
    const std::optional<std::uint64_t> length = take(descriptor, 4);
    // Checked before the resize, so a false length cannot cause a huge allocation.
    if (!length || *length > limit)
        return false;
    out.resize(static_cast<std::size_t>(*length));
    return readExactly(descriptor, out.data(), out.size());
}

} // namespace

std::string ClipboardKeeperHandOver::head(std::uint32_t owner, std::uint32_t count)
{
    std::string out(magic, sizeof magic);
    put(out, owner, 4);
    put(out, count, 4);
    return out;
}

std::string ClipboardKeeperHandOver::targetHead(
    std::string_view name, std::string_view type, std::uint8_t format, std::uint64_t size)
{
    std::string out;
    put(out, name.size(), 4);
    out.append(name);
    put(out, type.size(), 4);
    out.append(type);
    put(out, format, 1);
    put(out, size, 8);
    return out;
}

std::optional<ClipboardKeeperHandOver> ClipboardKeeperHandOver::read(int descriptor)
{
    char opening[sizeof magic];
    if (!readExactly(descriptor, opening, sizeof opening) || std::memcmp(opening, magic, sizeof magic) != 0)
        return std::nullopt;
    ClipboardKeeperHandOver handOver;
    const std::optional<std::uint64_t> owner = take(descriptor, 4);
    const std::optional<std::uint64_t> count = owner ? take(descriptor, 4) : std::nullopt;
    if (!count || *count > targetLimit)
        return std::nullopt;
    handOver.owner = static_cast<std::uint32_t>(*owner);
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < *count; ++i) {
        Target target;
        std::optional<std::uint64_t> format;
        std::optional<std::uint64_t> size;
        const bool named = takeString(descriptor, target.name, nameLimit)
            && takeString(descriptor, target.type, nameLimit) && (format = take(descriptor, 1))
            && (size = take(descriptor, 8));
        // The format is checked before it divides: with 32, a size of 12 passes and 10 is refused.
        // `total` never exceeds byteLimit, so the subtraction cannot wrap.
        if (!named || target.name.empty() || (*format != 8 && *format != 16 && *format != 32)
            || *size > byteLimit - total || *size % (*format / 8) != 0) {
            handOver.clear();
            return std::nullopt;
        }
        total += *size;
        target.format = static_cast<std::uint8_t>(*format);
        target.bytes.resize(static_cast<std::size_t>(*size));
        const bool complete = readExactly(descriptor, target.bytes.data(), target.bytes.size());
        // Stored even when incomplete, so that clear() also reaches the bytes that did arrive.
        handOver.targets.push_back(std::move(target));
        if (!complete) {
            handOver.clear();
            return std::nullopt;
        }
    }
    char extra = 0;
    // Succeeds only if something follows the last target. This read waits until the writer closes
    // its end.
    if (readExactly(descriptor, &extra, 1)) {
        handOver.clear();
        return std::nullopt;
    }
    return handOver;
}

void ClipboardKeeperHandOver::clear()
{
    // explicit_bzero is not optimised away, as a plain memset before freeing could be.
    for (Target& target : targets)
        ::explicit_bzero(target.bytes.data(), target.bytes.size());
    targets.clear();
}

} // namespace vantro
