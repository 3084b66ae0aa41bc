// A library loaded on first use: not mapped before, usable after, bound once; a library or a
// function that is missing leaves its table unusable instead of crashing the caller.
#include "Support/LazyLibrary.h"

#include "support/MappedLibrary.h"

#include <gtest/gtest.h>

#include <qrencode.h>

#include <cstring>

namespace vantro {
namespace {

using test::isMapped;

struct QRFunctions {
    decltype(&::QRcode_encodeData) QRcode_encodeData = nullptr;
    decltype(&::QRcode_free) QRcode_free = nullptr;
};

// Nothing in this suite calls libqrencode directly, so the loader did not map it at start-up.
TEST(LazyLibraryTest, TheLibraryIsMappedOnFirstUseAndBoundOnce)
{
    ASSERT_FALSE(isMapped(VANTRO_LIBQRENCODE_FILE)) << "mapped before first use: the case shows nothing";
    LazyLibrary library(VANTRO_LIBQRENCODE_FILE);
    QRFunctions table;
    int binds = 0;
    const auto bindAll = [&](LazyLibrary& lib) {
        ++binds;
        VANTRO_BIND_FUNCTION(lib, table, QRcode_encodeData);
        VANTRO_BIND_FUNCTION(lib, table, QRcode_free);
    };
    EXPECT_FALSE(isMapped(VANTRO_LIBQRENCODE_FILE));
    ASSERT_TRUE(library.load(bindAll));
    EXPECT_TRUE(isMapped(VANTRO_LIBQRENCODE_FILE));
    EXPECT_TRUE(library.load(bindAll));
    EXPECT_EQ(binds, 1);

    const char payload[] = "weixin://wxpay/bizpayurl?pr=lazy";
    QRcode* code = table.QRcode_encodeData(static_cast<int>(std::strlen(payload)),
        reinterpret_cast<const unsigned char*>(payload), 0, QR_ECLEVEL_M);
    ASSERT_NE(code, nullptr);
    EXPECT_GT(code->width, 20);
    table.QRcode_free(code);
}

TEST(LazyLibraryTest, AMissingLibraryOrFunctionLeavesTheTableUnusable)
{
    const struct {
        const char* name;
        const char* fileName;
        const char* symbol;
    } cases[] = {
        { "no such library", "libvantro-no-such-library.so.1", "QRcode_free" },
        { "no such function", VANTRO_LIBQRENCODE_FILE, "vantro_no_such_function" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LazyLibrary library(c.fileName);
        decltype(&::QRcode_free) found = nullptr;
        EXPECT_FALSE(library.load([&](LazyLibrary& lib) { lib.bind(found, c.symbol); }));
        EXPECT_EQ(found, nullptr);
        EXPECT_FALSE(library.load([](LazyLibrary&) {}));
    }
}

} // namespace
} // namespace vantro
