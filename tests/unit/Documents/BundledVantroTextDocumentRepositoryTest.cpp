/*
 * Feeds small files to the repository through a temporary directory and checks which error each
 * kind of bad file leads to. The fixture points the repository's bundle at that directory, a test
 * writes a file under the expected name, and errorFor turns the thrown error into a value that can
 * be compared. The last test leaves the bundle at its default and reads the documents built into
 * the program as Qt resources.
 */
#include "Documents/BundledVantroTextDocumentRepository.h"
#include "Documents/VantroTextDocumentError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace vantro {
namespace {

    // GoogleTest builds a new fixture for each test, so each one starts with an empty directory,
    // which QTemporaryDir deletes again at the end.
    class BundledVantroTextDocumentRepositoryTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(directory.isValid());
            repository.bundle = directory.path();
        }

        // WriteOnly truncates, so a test can write the same name again to replace the content. The
        // QFile closes at the end of this function, which flushes the bytes before the repository
        // reads them.
        void write(const QString& name, const QByteArray& bytes)
        {
            QFile file(directory.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }

        // Catches just this error type; any other exception leaves the helper and fails the test.
        // When nothing is thrown, the returned emptyDocument is only there to satisfy the return
        // type, and ADD_FAILURE is what fails a test that happens to expect that very code.
        VantroTextDocumentError errorFor(VantroTextDocumentKind kind, VantroLanguage language)
        {
            try {
                repository.document(kind, language);
            } catch (const VantroTextDocumentError& error) {
                return error;
            }
            ADD_FAILURE() << "no error";
            return VantroTextDocumentError(VantroTextDocumentError::Code::emptyDocument);
        }

        QTemporaryDir directory;
        BundledVantroTextDocumentRepository repository;
    };

    TEST_F(BundledVantroTextDocumentRepositoryTest, MissingLanguageIsResourceMissingEvenIfTheOtherExists)
    {
        // Only the Chinese file exists, so the English request must fail rather than fall back to
        // it. The Chinese one yields two blocks, a heading and a paragraph.
        write(QStringLiteral("vantro-faq-zh-Hans.md"), "## 问题\n回答");
        EXPECT_EQ(errorFor(VantroTextDocumentKind::faq, VantroLanguage::english),
            VantroTextDocumentError(VantroTextDocumentError::Code::resourceMissing));
        EXPECT_EQ(repository.document(VantroTextDocumentKind::faq, VantroLanguage::simplifiedChinese).blocks.size(), 2);
    }

    TEST_F(BundledVantroTextDocumentRepositoryTest, InvalidUtf8IsUnreadable)
    {
        // A lenient decoder would put replacement characters in place of these bytes and return a
        // document, so each row demands strict decoding.
        const std::vector<QByteArray> invalid = {
            QByteArray("## Heading\nBad \xff byte"),
            QByteArray("Truncated \xe4\xb8"),
            QByteArray("Overlong \xc0\xaf slash"),
            QByteArray("Surrogate \xed\xa0\x80 half"),
        };
        for (const QByteArray& bytes : invalid) {
            write(QStringLiteral("vantro-about-en.md"), bytes);
            EXPECT_EQ(errorFor(VantroTextDocumentKind::about, VantroLanguage::english),
                VantroTextDocumentError(VantroTextDocumentError::Code::unreadableResource))
                << bytes.toHex().toStdString();
        }
    }

    TEST_F(BundledVantroTextDocumentRepositoryTest, ADirectoryInPlaceOfTheFileIsMissing)
    {
        // The path exists but is no regular file, so a plain existence check would not be enough
        // to report it as missing.
        ASSERT_TRUE(QDir(directory.path()).mkdir(QStringLiteral("vantro-about-en.md")));
        EXPECT_EQ(errorFor(VantroTextDocumentKind::about, VantroLanguage::english),
            VantroTextDocumentError(VantroTextDocumentError::Code::resourceMissing));
    }

    TEST_F(BundledVantroTextDocumentRepositoryTest, EmptyDocumentPassesThroughAndNothingIsCached)
    {
        write(QStringLiteral("vantro-service-terms-en.md"), "# Terms only\n\n");
        EXPECT_EQ(errorFor(VantroTextDocumentKind::serviceTerms, VantroLanguage::english),
            VantroTextDocumentError(VantroTextDocumentError::Code::emptyDocument));
        // The second write replaces the first, so a cached result would show up here. The byte
        // order mark has to go before parsing: left in place, the line would not start with '#'
        // and the title would come out as a paragraph.
        write(QStringLiteral("vantro-service-terms-en.md"), "\xef\xbb\xbf# Terms\r\nNow with text");
        const VantroTextDocument document = repository.document(VantroTextDocumentKind::serviceTerms, VantroLanguage::english);
        EXPECT_EQ(document.blocks, QList<VantroTextBlock> { VantroTextBlock::paragraph("Now with text") });
    }

    TEST_F(BundledVantroTextDocumentRepositoryTest, OversizedFileIsUnreadable)
    {
        // One byte over the limit, and valid text otherwise, so size is the only ground for
        // refusing it.
        write(QStringLiteral("vantro-faq-en.md"),
            QByteArray(BundledVantroTextDocumentRepository::maximumDocumentBytes + 1, 'a'));
        EXPECT_EQ(errorFor(VantroTextDocumentKind::faq, VantroLanguage::english),
            VantroTextDocumentError(VantroTextDocumentError::Code::unreadableResource));
    }

    TEST(BundledVantroTextDocuments, ResourcesHoldEveryKindInBothLanguages)
    {
        const BundledVantroTextDocumentRepository repository;
        EXPECT_EQ(repository.bundle, u":/documents");
        for (VantroTextDocumentKind kind : allVantroTextDocumentKinds) {
            for (VantroLanguage language : allVantroLanguages) {
                const QString name = BundledVantroTextDocumentRepository::resourceName(kind, language);
                EXPECT_EQ(name, QStringLiteral("vantro-") + rawValue(kind) + u'-' + rawValue(language));
                const VantroTextDocument document = repository.document(kind, language);
                EXPECT_EQ(document.title, title(kind, language)) << name.toStdString();
                EXPECT_EQ(document.id(), rawValue(kind) + u'-' + rawValue(language));
                ASSERT_FALSE(document.blocks.isEmpty()) << name.toStdString();
                // Each document starts with a heading or a paragraph and has some of both.
                const bool hasHeading = std::ranges::any_of(
                    document.blocks, [](const VantroTextBlock& block) { return block.kind == VantroTextBlock::Kind::heading; });
                EXPECT_TRUE(hasHeading) << name.toStdString();
                // The file's own title line never shows up as text.
                for (const VantroTextBlock& block : document.blocks)
                    EXPECT_FALSE(block.text.startsWith(u'#')) << name.toStdString();
            }
        }
    }

} // namespace
} // namespace vantro
