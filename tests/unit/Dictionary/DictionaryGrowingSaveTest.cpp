#include "Dictionary/DictionaryMarkdownCodec.h"
#include "Dictionary/DictionaryMarkdownError.h"
#include "Dictionary/DictionaryStore.h"
#include "Dictionary/SecureDictionaryFileSystem.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vantro {
namespace {

// A term of 100 user-perceived characters (432 bytes) whose written form is longer than its
// form in a hand-written file: a backslash before a combining mark is one byte in the file,
// and the writer escapes it into two.
QString growingTerm(char prefix, int index)
{
    QString term = QLatin1Char(prefix) + QString::number(index).rightJustified(4, u'0');
    for (int i = 0; i < 95; ++i) {
        term += QLatin1Char('\\');
        term += QChar(0x0301);
        if (i % 4 != 0)
            term += QChar(0x0302);
    }
    return term;
}

// A dictionary file under the size limit, written compactly by hand, whose entries the
// writer cannot fit under the limit again: loading it refuses with the codec's size error,
// so no edit can be started that could never be saved, and the user's file stays exactly
// as it was.
TEST(DictionaryGrowingSaveTest, AFileWhoseEntriesWouldOutgrowTheLimitIsRefusedWhenLoaded)
{
    QByteArray file
        = "<!-- vantro-dictionary-schema: 1 -->\n\n| wrong | correct | enabled |\n| --- | --- | --- |\n";
    for (int index = 0; index < DictionaryMarkdownCodec::maximumEntries; ++index)
        file += "|" + growingTerm('w', index).toUtf8() + "|" + growingTerm('c', index).toUtf8() + "|true|\n";
    ASSERT_LE(file.size(), DictionaryMarkdownCodec::maximumFileBytes);

    QTemporaryDir directory;
    const QString path = QDir(directory.path()).canonicalPath() + QStringLiteral("/Vantro-Dictionary.md");
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(file), file.size());
    }
    DictionaryStore store(QUrl::fromLocalFile(path), std::make_unique<SecureDictionaryFileSystem>());
    try {
        test::runUntilFinished(store.load());
        FAIL() << "the file was read";
    } catch (const DictionaryMarkdownError& error) {
        EXPECT_EQ(error.code(), DictionaryMarkdownError::Code::oversizedFile);
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), file);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Vantro-Dictionary.md") });
}

// Read and write back: whatever the reader accepts, the writer writes under the limit, and
// reading that again gives the same entries. Files near the limit on both sides of it,
// compact and padded, with the bars and backslashes that the writer escapes.
TEST(DictionaryGrowingSaveTest, WhatIsReadIsWrittenBackOrRefusedAtRead)
{
    const QByteArray frame
        = "<!-- vantro-dictionary-schema: 1 -->\n\n| wrong | correct | enabled |\n| --- | --- | --- |\n";
    // `count` rows of growing terms, each cut to its first 5 + `marks` UTF-16 units.
    const auto compactFile = [&](int count, int marks) {
        QByteArray file = frame;
        for (int index = 0; index < count; ++index) {
            const QString wrong = growingTerm('w', index).left(5 + marks);
            const QString correct = growingTerm('c', index).left(5 + marks);
            file += "|" + wrong.toUtf8() + "|" + correct.toUtf8() + "|true|\n";
        }
        return file;
    };
    struct Case {
        const char* label;
        QByteArray file;
        bool readable;
    };
    const Case cases[] = {
        { "a few growing rows", compactFile(3, 40), true },
        { "all rows, written form just under the limit", compactFile(1000, 255), true },
        { "all rows, written form over the limit", compactFile(1000, 257), false },
        { "the full growing file", compactFile(1000, 400), false },
        { "padded rows with escaped bars", frame + "| a \\| b | c \\\\ d | false |\n", true },
    };
    const DictionaryMarkdownCodec codec;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        ASSERT_LE(row.file.size(), DictionaryMarkdownCodec::maximumFileBytes);
        std::optional<VantroDictionaryDocument> read;
        try {
            read = codec.decode(row.file);
        } catch (const DictionaryMarkdownError& error) {
            EXPECT_EQ(error.code(), DictionaryMarkdownError::Code::oversizedFile);
        }
        EXPECT_EQ(read.has_value(), row.readable);
        if (!read)
            continue;
        EXPECT_EQ(read->skippedLineCount, 0);
        EXPECT_FALSE(read->entries.isEmpty());
        const QByteArray written = codec.encode(read->entries);
        EXPECT_LE(written.size(), DictionaryMarkdownCodec::maximumFileBytes);
        EXPECT_EQ(codec.decode(written).entries, read->entries);
    }
}

} // namespace
} // namespace vantro
