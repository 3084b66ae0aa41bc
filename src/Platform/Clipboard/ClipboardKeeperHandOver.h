#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantro {

// What the application hands the clipboard keeper on its standard input as it quits: the
// window that owns the clipboard now (the keeper takes it only from that owner) and every
// target with its property type, element size and exact bytes. Little-endian:
//
//   "VCK1"  u32 owner  u32 count
//   count x ( u32 name-length  name  u32 type-length  type  u8 format  u64 size  bytes )
//
// Plain C++, no toolkit: the keeper links nothing but xcb.
struct ClipboardKeeperHandOver {
    struct Target {
        std::string name;
        std::string type;
        std::uint8_t format = 8;
        std::string bytes;

        friend bool operator==(const Target&, const Target&) = default;
    };

    static constexpr std::size_t targetLimit = 4096;
    static constexpr std::size_t nameLimit = 4096;
    static constexpr std::uint64_t byteLimit = std::uint64_t(1) << 30;

    std::uint32_t owner = 0;
    std::vector<Target> targets;

    // The stream's opening: the owner and how many targets follow.
    static std::string head(std::uint32_t owner, std::uint32_t count);
    // What precedes the `size` bytes of one target.
    static std::string targetHead(
        std::string_view name, std::string_view type, std::uint8_t format, std::uint64_t size);

    // Reads one hand-over from `descriptor` to its end. Nothing when the stream is cut short,
    // malformed, has more after it, or passes the limits above (in all, not per target).
    static std::optional<ClipboardKeeperHandOver> read(int descriptor);

    // Overwrites every byte held, then forgets them.
    void clear();
};

} // namespace vantro
