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
// writer cannot fit under the limit again: saving them refuses with the codec's error and
// the user's file stays exactly as it was.
TEST(DictionaryGrowingSaveTest, ASaveThatWouldOutgrowTheLimitIsRefusedAndTheFileStays)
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
    const VantroDictionaryDocument document = test::runUntilFinished(store.load());
    ASSERT_EQ(document.entries.size(), DictionaryMarkdownCodec::maximumEntries);
    EXPECT_EQ(document.skippedLineCount, 0);
    EXPECT_EQ(document.entries.first().wrong, growingTerm('w', 0));

    try {
        test::runUntilFinished(store.save(document.entries));
        FAIL() << "the save went through";
    } catch (const DictionaryMarkdownError& error) {
        EXPECT_EQ(error.code(), DictionaryMarkdownError::Code::oversizedFile);
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), file);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Vantro-Dictionary.md") });
}

} // namespace
} // namespace vantro
