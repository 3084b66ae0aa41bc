/*
 * Tests CodedError, a base that gives an exception type a code, an optional detail and a text,
 * together with RawValueTable, which maps enum values to strings and back. The sample errors pass
 * themselves as the first template argument, so the base can take what() from their static
 * describe(). None of them stores anything of its own; code and detail live in the base.
 */
#include "Support/CodedError.h"
#include "Support/RawValueTable.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace vantro {
namespace {

enum class SampleCode { first, second };

class SampleError : public CodedError<SampleError, SampleCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code code) noexcept
    {
        return code == Code::first ? "first sample failure" : "second sample failure";
    }
};

class OtherError : public CodedError<OtherError, SampleCode> {
public:
    using CodedError::CodedError;
    static const char* describe(Code) noexcept { return "other failure"; }
};

TEST(CodedErrorTest, CarriesItsCodeAndTheFixedText)
{
    const SampleError error(SampleError::Code::second);
    EXPECT_EQ(error.code(), SampleCode::second);
    EXPECT_STREQ(error.what(), "second sample failure");
    EXPECT_EQ(error, SampleError(SampleCode::second));
    EXPECT_NE(error, SampleError(SampleCode::first));
}

TEST(CodedErrorTest, EachErrorIsCaughtByItsOwnTypeOnly)
{
    // Two errors sharing a code enum still have separate bases, because the derived type is part
    // of the base's template arguments; a handler for one cannot catch the other.
    static_assert(!std::is_convertible_v<OtherError*, SampleError*>);
    bool caughtAsOther = false;
    try {
        throw OtherError(SampleCode::first);
    } catch (const SampleError&) {
        FAIL() << "caught by an unrelated error type";
    } catch (const OtherError& error) {
        caughtAsOther = error.code() == SampleCode::first;
    }
    EXPECT_TRUE(caughtAsOther);

    try {
        throw SampleError(SampleCode::first);
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "first sample failure");
    }
}

class CountedError : public CodedError<CountedError, SampleCode, int> {
public:
    using CodedError::CodedError;
    int count() const { return detail(); }
    static const char* describe(Code) noexcept { return "counted failure"; }
};

TEST(CodedErrorTest, ADetailTakesPartInEqualityButNeverInTheText)
{
    const CountedError error(SampleCode::first, 3);
    EXPECT_EQ(error.count(), 3);
    EXPECT_STREQ(error.what(), "counted failure");
    EXPECT_EQ(error, CountedError(SampleCode::first, 3));
    EXPECT_NE(error, CountedError(SampleCode::first, 4));
    EXPECT_NE(error, CountedError(SampleCode::second, 3));
    // Without a detail argument the int is value-initialised, so the count is 0.
    EXPECT_EQ(CountedError(SampleCode::second).count(), 0);
}

enum class Colour { red, green, blue };
// An entry's position is its enumerator's value: blue is 2 and finds the third string. Reordering
// Colour without the table would change the mapping.
constexpr RawValueTable<Colour, 3> colours { { u"red", u"green", u"blue" } };

TEST(RawValueTableTest, MapsBothWaysExactly)
{
    struct Case {
        const char16_t* raw;
        std::optional<Colour> value;
    };
    const Case cases[] = {
        { u"red", Colour::red },
        { u"green", Colour::green },
        { u"blue", Colour::blue },
        { u"Blue", std::nullopt },
        { u"blue ", std::nullopt },
        { u"", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.raw).toStdString());
        EXPECT_EQ(colours.fromRawValue(QStringView(c.raw)), c.value);
        if (c.value)
            EXPECT_EQ(colours.rawValue(*c.value), QString::fromUtf16(c.raw));
    }
    // 7 lies outside the three entries and must give an empty string, not a read past the end of
    // the table.
    EXPECT_EQ(colours.rawValue(static_cast<Colour>(7)), QString());
}

} // namespace
} // namespace vantro
