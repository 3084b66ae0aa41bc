/*
 * Checks that the preparer hands the final text to the dictionary and returns what comes back, in
 * both modes, and that a dictionary error reaches the caller. A fake dictionary shared with the
 * preparer records its input and either replaces one word or throws.
 */
#include "Dictation/ProductFinalTextPreparer.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantro {
namespace {

class FakeDictionary final : public DictionaryTextReplacing {
public:
    QCoro::Task<QString> replaceFinalText(QString text) override
    {
        // Recorded before the error check and before replace, which edits the parameter in place,
        // so the list holds the text as it arrived.
        received.push_back(text);
        if (error)
            std::rethrow_exception(error);
        co_return text.replace(QStringLiteral("vantro"), QStringLiteral("Vantro"));
    }

    std::exception_ptr error;
    QStringList received;
};

class DictionaryFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TEST(ProductFinalTextPreparerTest, ReturnsTheDictionaryResultForEitherMode)
{
    auto dictionary = std::make_shared<FakeDictionary>();
    ProductFinalTextPreparer preparer(dictionary);
    for (const auto mode : { DictationMode::smart, DictationMode::verbatim }) {
        EXPECT_EQ(test::runUntilFinished(preparer.prepare(QStringLiteral("hello vantro"), mode)),
            QStringLiteral("hello Vantro"));
    }
    // Nothing is trimmed or rewritten beyond the dictionary, not even an empty result.
    EXPECT_EQ(test::runUntilFinished(preparer.prepare(QStringLiteral("  "), DictationMode::smart)),
        QStringLiteral("  "));
    // Three calls, three untouched inputs in order: the mode changes neither the text nor the
    // number of lookups.
    EXPECT_EQ(dictionary->received, (QStringList { "hello vantro", "hello vantro", "  " }));
}

TEST(ProductFinalTextPreparerTest, PassesTheDictionaryErrorOnUnchanged)
{
    auto dictionary = std::make_shared<FakeDictionary>();
    // A type of its own proves that the error is not wrapped or swapped on the way.
    dictionary->error = std::make_exception_ptr(DictionaryFailure("unreadable"));
    ProductFinalTextPreparer preparer(dictionary);
    EXPECT_THROW(test::runUntilFinished(preparer.prepare(QStringLiteral("text"), DictationMode::smart)),
        DictionaryFailure);
}

} // namespace
} // namespace vantro
