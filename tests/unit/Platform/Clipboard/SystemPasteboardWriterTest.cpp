#include "Platform/Clipboard/SystemPasteboardWriter.h"

#include "Platform/Clipboard/FakeClipboardSelection.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace Qt::StringLiterals;

// The result window's Copy goes through the application's clipboard owner: the text alone,
// as the user's own copy (nothing marks it as short-lived, so it outlives the application),
// replacing whatever the clipboard held.
TEST(SystemPasteboardWriterTest, CopiesTheTextAsTheUsersOwnPlainText)
{
    auto selection = std::make_shared<test::FakeClipboardSelection>();
    selection->contents = { { "image/png", "image/png", 8, "\x89PNG"_ba } };
    SystemPasteboardWriter writer(selection);

    writer.writePlainText(u"héllo 世界"_s);

    const QByteArray utf8 = u"héllo 世界"_s.toUtf8();
    EXPECT_EQ(selection->contents,
        (ClipboardContents { { "UTF8_STRING", "UTF8_STRING", 8, utf8 },
            { "text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, utf8 },
            { "text/plain", "text/plain", 8, utf8 } }));
    EXPECT_FALSE(selection->delivery);
    EXPECT_TRUE(selection->ownedSerial);
}

} // namespace
} // namespace vantro
