/*
 * Checks which prompt manifests the loader accepts and with which error it refuses the others. A
 * manifest is a JSON object with a version, a digest, a byte count and the content. The tests take
 * the shipped one or build one around crafted content, change something and load it. Two error
 * types divide the failures: PromptManifestReadError for bytes that cannot be read or are not
 * strict JSON, BuiltInTextOptimizationPromptError for a missing resource or a broken rule. Crafted
 * content needs reference values computed from it, because load() otherwise compares with the
 * built-in ones, which fit only the shipped prompt.
 */
#include "TextOptimization/BuiltInTextOptimizationPrompt.h"
#include "Support/Unicode.h"
#include "TextOptimization/BuiltInTextOptimizationPromptError.h"
#include "TextOptimization/PromptManifestReadError.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace vantro {
namespace {

using Prompt = BuiltInTextOptimizationPrompt;
using ErrorKind = BuiltInTextOptimizationPromptError::Code;

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is only recorded
// and the caller goes on with empty bytes.
QByteArray shippedManifest()
{
    QFile file(Prompt::defaultResourcePath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the manifest is among the resources";
    return file.readAll();
}

// Gives 64 hexadecimal digits in lower case, computed over the UTF-8 bytes and not over QString's
// UTF-16 units. The case matters: a manifest with the same digest in upper case is refused.
QString hexDigest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Reference values that match a crafted content, so only the rule under test can fail.
Prompt::ReferenceValues referenceFor(const QString& content)
{
    // The order is digest, bytes, characters. The two lengths differ for most text outside ASCII:
    // "e" followed by U+0301 is 3 bytes but 1 character.
    return { hexDigest(content), Unicode::utf8Length(content), Unicode::graphemeCount(content) };
}

// The declared values fit the content, so together with referenceFor() of the same content only
// the content's own shape can lead to a refusal. The character count has no key here; it exists
// only in the reference values.
QJsonObject manifestFor(const QString& content)
{
    return QJsonObject { { QStringLiteral("version"), Prompt::requiredVersion },
        { QStringLiteral("sha256"), hexDigest(content) },
        { QStringLiteral("utf8Bytes"), Unicode::utf8Length(content) },
        { QStringLiteral("content"), content } };
}

QByteArray bytesOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A content of the approved shape: the version line and 23 lines of text, then an empty line.
QStringList wellFormedLines()
{
    // The list has 1 + 23 + 1 = 25 entries, so joining it gives 24 line feeds, and the empty last
    // entry makes the content end with one. Index 0 is the version line, which puts "Rule 5" at
    // index 5.
    QStringList lines { QStringLiteral("[prompt:") + Prompt::requiredVersion + QLatin1Char(']') };
    for (int index = 1; index <= 23; ++index) {
        lines.append(QStringLiteral("Rule %1: keep the speaker's words, 保持原意。").arg(index));
    }
    lines.append(QString());
    return lines;
}

// A content of the approved shape whose third line is `text`.
QString contentWithThirdLine(const QString& text)
{
    QStringList lines = wellFormedLines();
    lines[2] = text;
    return lines.join(QLatin1Char('\n'));
}

// Gives the error code, or nothing when the manifest loads. Only the prompt error is caught: any
// other exception leaves this function and fails the calling test, so it cannot pass for a refusal
// by rule.
std::optional<ErrorKind> refusal(
    const QByteArray& manifest, const std::optional<Prompt::ReferenceValues>& reference)
{
    try {
        reference ? Prompt::load(manifest, *reference) : Prompt::load(manifest);
    } catch (const BuiltInTextOptimizationPromptError& error) {
        return error.code();
    }
    return std::nullopt;
}

TEST(BuiltInTextOptimizationPromptTest, TheShippedManifestIsTheApprovedPrompt)
{
    const QByteArray manifest = shippedManifest();
    const TextOptimizationPrompt prompt = Prompt::load(manifest);
    // The version is written out instead of taken from requiredVersion, so changing the constant
    // and the manifest together still fails here.
    EXPECT_EQ(prompt.version, QStringLiteral("vantro-smart-organize-multilingual-v5"));
    const Prompt::ReferenceValues reference = Prompt::builtInReferenceValues();
    EXPECT_EQ(prompt.sha256, reference.digest);
    EXPECT_EQ(prompt.utf8Bytes, reference.utf8Bytes);
    // The line above checks the number the manifest declares, this one the length the content
    // really has; either could be wrong without the other.
    EXPECT_EQ(prompt.content.toUtf8().size(), reference.utf8Bytes);
    EXPECT_EQ(Unicode::graphemeCount(prompt.content), reference.characterCount);
    EXPECT_EQ(hexDigest(prompt.content), reference.digest);
    EXPECT_TRUE(
        prompt.content.startsWith(QStringLiteral("[prompt:vantro-smart-organize-multilingual-v5]\n")));
    // Counted with the empty line after the last line feed, this makes 25 lines.
    EXPECT_EQ(prompt.content.count(QLatin1Char('\n')), 24);

    // It encodes back to exactly the four keys with the same values.
    const QJsonObject encoded = prompt.toJsonObject();
    EXPECT_EQ(encoded, QJsonDocument::fromJson(manifest).object());
    EXPECT_EQ(encoded.keys().size(), 4);
}

TEST(BuiltInTextOptimizationPromptTest, TheLoaderReadsAndVerifiesAtEveryCall)
{
    const TextOptimizationPromptLoader shipped = Prompt::resourceLoader();
    EXPECT_EQ(shipped(), Prompt::load(shippedManifest()));

    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("DefaultPrompt-v5.json"));
    // A failed ASSERT_TRUE leaves only this lambda, not the test. The file is closed when the
    // QFile goes out of scope, so the bytes are written out before the loader reads them.
    const auto place = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // The loader is made before the file exists, which works because the path is read only when
    // the loader is called.
    const TextOptimizationPromptLoader loader = Prompt::resourceLoader(path);
    place(shippedManifest());
    EXPECT_EQ(loader().version, Prompt::requiredVersion);
    QByteArray tampered = shippedManifest();
    // Both phrases are 14 ASCII characters long, so the byte count and the character count still
    // match and only the digest gives the change away.
    tampered.replace("careful editor", "careless editr");
    place(tampered);
    try {
        loader();
        FAIL() << "a changed manifest was accepted";
    } catch (const BuiltInTextOptimizationPromptError& error) {
        EXPECT_EQ(error.code(), ErrorKind::invalidManifest);
    }
    // The same loader has now succeeded, failed and has to succeed again, so it may keep neither
    // an earlier prompt nor an earlier error.
    place(shippedManifest());
    EXPECT_NO_THROW(loader());
}

TEST(BuiltInTextOptimizationPromptTest, ReportsAMissingResourceAndPlatformFailures)
{
    try {
        Prompt::resourceLoader(QStringLiteral(":/DefaultPrompt-v4.json"))();
        FAIL() << "a missing resource was accepted";
    } catch (const BuiltInTextOptimizationPromptError& error) {
        EXPECT_EQ(error.code(), ErrorKind::missingResource);
    }
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    try {
        Prompt::resourceLoader(directory.path())(); // a directory cannot be read as a file
        FAIL() << "a directory was read";
    } catch (const PromptManifestReadError& error) {
        EXPECT_EQ(error.code(), PromptManifestReadError::Code::unreadable);
    }
    // An object left open, a bare word and a trailing comma. Empty input is not among them: it
    // counts as invalidManifest, as the next test shows.
    for (const QByteArray& notJson : { QByteArray("{"), QByteArray("version"), QByteArray("{\"a\":1,}") }) {
        try {
            Prompt::load(notJson);
            FAIL() << "not JSON: " << notJson.constData();
        } catch (const PromptManifestReadError& error) {
            EXPECT_EQ(error.code(), PromptManifestReadError::Code::malformedJson);
        }
    }
}

struct ManifestCase {
    const char* label;
    QByteArray manifest;
    // Checked against the built-in values when absent, else against these.
    std::optional<Prompt::ReferenceValues> reference;
    // The accepted rows matter as much as the refused ones: without them a loader that refuses
    // everything would pass.
    bool accepted;
};

TEST(BuiltInTextOptimizationPromptTest, RefusesEveryManifestThatBreaksARule)
{
    const QByteArray shipped = shippedManifest();
    const QJsonObject approved = QJsonDocument::fromJson(shipped).object();
    const QString content = approved.value(QStringLiteral("content")).toString();
    // Changes a copy, so the rows do not affect each other. For a known key insert() replaces the
    // value, for a new one it adds the key. The other values are not adjusted, so changed content
    // also stops matching its digest.
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = approved;
        changed.insert(key, value);
        return bytesOf(changed);
    };
    const auto withContent
        = [&](const QString& changedContent) { return with(QStringLiteral("content"), changedContent); };
    QJsonObject missingKey = approved;
    missingKey.remove(QStringLiteral("sha256"));
    QByteArray padded4096 = shipped;
    // JSON allows spaces after the object, so padding changes the size and nothing else. Exactly
    // 4096 bytes still load, and one more space makes the 4097 that are refused. This presumes
    // that the shipped manifest itself is no longer than 4096 bytes.
    padded4096.append(QByteArray(4096 - shipped.size(), ' '));
    const qint64 bytes = Prompt::builtInReferenceValues().utf8Bytes;

    // The three content rows in numbers, for each replaced piece of 7 bytes and 7 characters:
    // "carefül" has 8 bytes and 7 characters, "你 are" has 7 bytes and 5 characters, and "cautios"
    // has 7 of both.
    const ManifestCase builtIn[] = {
        { "approved", shipped, std::nullopt, true },
        { "padded to 4096 bytes", padded4096, std::nullopt, true },
        { "byte count written as a whole decimal", with(QStringLiteral("utf8Bytes"), double(bytes)),
            std::nullopt, true },
        { "empty", QByteArray(), std::nullopt, false },
        { "4097 bytes", padded4096 + ' ', std::nullopt, false },
        { "top-level array", bytesOf(QJsonObject()).prepend('[').append(']'), std::nullopt, false },
        { "array of the manifest", QJsonDocument(QJsonArray { approved }).toJson(), std::nullopt, false },
        { "extra key", with(QStringLiteral("note"), QStringLiteral("x")), std::nullopt, false },
        { "extra key with null", with(QStringLiteral("note"), QJsonValue::Null), std::nullopt, false },
        { "missing key", bytesOf(missingKey), std::nullopt, false },
        { "byte count as a string", with(QStringLiteral("utf8Bytes"), QString::number(bytes)), std::nullopt,
            false },
        { "byte count with a fraction", with(QStringLiteral("utf8Bytes"), bytes + 0.5), std::nullopt, false },
        { "version as a number", with(QStringLiteral("version"), 5), std::nullopt, false },
        { "content as an array", with(QStringLiteral("content"), QJsonArray { content }), std::nullopt,
            false },
        { "other version",
            with(QStringLiteral("version"), QStringLiteral("vantro-smart-organize-multilingual-v4")),
            std::nullopt, false },
        { "digest in upper case",
            with(QStringLiteral("sha256"), approved.value(QStringLiteral("sha256")).toString().toUpper()),
            std::nullopt, false },
        { "byte count off by one", with(QStringLiteral("utf8Bytes"), bytes - 1), std::nullopt, false },
        // One character replaced by one of another UTF-8 length: the content's length fails.
        { "content of another length",
            withContent(QString(content).replace(QStringLiteral("careful"), QStringLiteral("carefül"))),
            std::nullopt, false },
        // Three one-byte characters replaced by one three-byte character: same bytes, fewer
        // characters.
        { "content of another character count",
            withContent(QString(content).replace(QStringLiteral("You are"), QStringLiteral("你 are"))),
            std::nullopt, false },
        // Same length in bytes and characters, other text: only the digest tells.
        { "content changed in place",
            withContent(QString(content).replace(QStringLiteral("careful"), QStringLiteral("cautios"))),
            std::nullopt, false },
    };
    for (const ManifestCase& c : builtIn) {
        // Every refused row expects the same code, whichever rule it breaks, so the label is what
        // tells a failing row from the others.
        SCOPED_TRACE(c.label);
        const std::optional<ErrorKind> error = refusal(c.manifest, c.reference);
        if (c.accepted) {
            EXPECT_EQ(error, std::nullopt);
        } else {
            EXPECT_EQ(error, ErrorKind::invalidManifest);
        }
    }
}

TEST(BuiltInTextOptimizationPromptTest, RefusesEveryContentOfAnotherShape)
{
    const auto joined = [](const QStringList& lines) { return lines.join(QLatin1Char('\n')); };
    // The line index counts from 0. Replacing an entry keeps the number of lines at 25, so these
    // rows test the text of a line and not the line count.
    const auto changed = [&](qsizetype line, const QString& text) {
        QStringList lines = wellFormedLines();
        lines[line] = text;
        return joined(lines);
    };
    // Lines are added and removed in the middle, so the version line and the empty last line stay
    // right and only the count is off: 26 and 24 instead of 25.
    QStringList twentySix = wellFormedLines();
    twentySix.insert(5, QStringLiteral("one more"));
    QStringList twentyFour = wellFormedLines();
    twentyFour.removeAt(5);

    // The limit for a line counts characters as the reader sees them: 512 pairs of "e" and U+0301
    // are 1024 UTF-16 units and still pass, while 513 plain letters do not.
    const struct {
        const char* label;
        QString content;
        bool accepted;
    } cases[] = {
        { "well formed", joined(wellFormedLines()), true },
        { "line of 512 characters", changed(3, QString(512, QLatin1Char('x'))), true },
        { "line of 512 combined characters", changed(3, QString::fromUtf16(u"e\u0301").repeated(512)), true },
        { "line of 513 characters", changed(3, QString(513, QLatin1Char('x'))), false },
        { "CR LF line ends", joined(wellFormedLines()).replace(QLatin1Char('\n'), QStringLiteral("\r\n")),
            false },
        { "lone CR", changed(2, QStringLiteral("a\rb")), false },
        { "tab", changed(2, QStringLiteral("a\tb")), false },
        { "zero-width space", changed(2, QString::fromUtf16(u"a\u200Bb")), false },
        { "byte-order mark", changed(2, QChar(0xFEFF) + QStringLiteral("ab")), false },
        { "soft hyphen", changed(2, QString::fromUtf16(u"a\u00ADb")), false },
        { "C1 control", changed(2, QString::fromUtf16(u"a\u0085b")), false },
        { "26 lines", joined(twentySix), false },
        { "24 lines", joined(twentyFour), false },
        { "first line names another version",
            changed(0, QStringLiteral("[prompt:vantro-smart-organize-multilingual-v4]")), false },
        { "space after the first line", changed(0, wellFormedLines().first() + QLatin1Char(' ')), false },
        { "text before the first line", changed(0, QLatin1Char(' ') + wellFormedLines().first()), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The manifest and the reference are both computed from the row's content, so the digest
        // and both lengths agree even in the refused rows.
        const std::optional<ErrorKind> error
            = refusal(bytesOf(manifestFor(c.content)), referenceFor(c.content));
        if (c.accepted) {
            EXPECT_EQ(error, std::nullopt);
        } else {
            EXPECT_EQ(error, ErrorKind::invalidManifest);
        }
    }
}

// The manifest is read by the strict JSON reader: a NUL byte does not end it, a key may not
// come twice, and no text may hold U+0000 or a lone surrogate. Each of these is a manifest
// that is not JSON, even where every integrity value matches the content it carries.
TEST(BuiltInTextOptimizationPromptTest, ReadsTheManifestStrictly)
{
    const QByteArray shipped = shippedManifest();
    // The "@" is a placeholder that occurs nowhere else in the manifest, so the replacements below
    // hit exactly this one spot.
    const QString content = contentWithThirdLine(QStringLiteral("a@b"));
    // Computed from the content that already holds U+0000, so every integrity value fits and only
    // the strict reader can object.
    const Prompt::ReferenceValues withNul = referenceFor(QString(content).replace(u'@', QChar(u'\0')));
    const QByteArray nulManifest = bytesOf(manifestFor(QString(content).replace(u'@', QChar(u'\0'))));
    // Makes sure that the character got into the manifest as an escape; had it been lost on the
    // way, the row would test nothing.
    ASSERT_TRUE(nulManifest.contains("\\u0000"));
    QByteArray surrogateManifest = bytesOf(manifestFor(content));
    // Put into the finished bytes, so the digest and the byte count are still those of the text
    // with "@". The expected error is malformedJson all the same, so the reader has to object
    // before any value is compared.
    surrogateManifest.replace("@", "\\ud800");
    QByteArray twiceVersion = shipped;
    // The added key has the same value as the one already there, so the repetition alone is what
    // gets refused.
    twiceVersion.insert(
        twiceVersion.indexOf('{') + 1, "\"version\":\"vantro-smart-organize-multilingual-v5\",");

    const struct {
        const char* label;
        QByteArray manifest;
        std::optional<Prompt::ReferenceValues> reference;
    } cases[] = {
        { "trailing NUL", shipped + QByteArray(1, '\0'), std::nullopt },
        { "NUL then junk", shipped + QByteArray(1, '\0') + "junk", std::nullopt },
        { "NUL then another object", shipped + QByteArray(1, '\0') + "{}", std::nullopt },
        { "key given twice", twiceVersion, std::nullopt },
        { "content with U+0000 and matching values", nulManifest, withNul },
        { "content with a lone surrogate", surrogateManifest, referenceFor(content) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A manifest above the limit is refused with the other error type, which would hide the
        // JSON rule, so each row has to fit.
        ASSERT_LE(c.manifest.size(), Prompt::maximumManifestBytes);
        try {
            c.reference ? Prompt::load(c.manifest, *c.reference) : Prompt::load(c.manifest);
            // Unlike FAIL(), this does not leave the test, so the remaining rows are still
            // checked.
            ADD_FAILURE() << "loaded";
        } catch (const PromptManifestReadError& error) {
            EXPECT_EQ(error.code(), PromptManifestReadError::Code::malformedJson);
        }
    }
    // What loads writes back: the prompt's own JSON form loads again to the same prompt.
    const TextOptimizationPrompt prompt = Prompt::load(shipped);
    // toJson() indents by default, so the bytes need not equal the shipped ones; what has to
    // survive the round trip is the prompt.
    EXPECT_EQ(Prompt::load(QJsonDocument(prompt.toJsonObject()).toJson()), prompt);
}

} // namespace
} // namespace vantro
