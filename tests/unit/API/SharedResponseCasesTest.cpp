/*
 * Checks how throwSharedCase turns an operation's output into the exception chosen by a policy.
 * Small outputs offer a kind and accessors that return a pointer or null, and the policies answer
 * with a Thrown whose text names the method called and what it was given. thrownBy() brings one
 * output and one policy together and returns that text, so a single string comparison shows both
 * the route and the payload. The narrower output and policy show what happens when either side
 * lacks a case.
 */
#include "API/SharedResponseCases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantro {
namespace {

// The shape of a generated operation output: a Case per documented status plus
// `undocumented`, and an accessor per case giving its payload or null.
struct Payload {
    std::string name;
};
struct Undocumented {
    int statusCode = 0;
};

// Holds a payload and an undocumented status whatever its kind is; the accessors alone decide
// which of them can be seen. There is no accessor for ok or badRequest, so nothing can be handed
// to a policy for these two.
class FullOutput {
public:
    enum class Case {
        ok,
        badRequest,
        unauthorized,
        forbidden,
        tooManyRequests,
        serviceUnavailable,
        undocumented
    };

    // The status counts only for Case::undocumented, as in FullOutput(Case::undocumented, 502).
    // For other kinds it is stored, but undocumented() returns null.
    explicit FullOutput(Case kind, int status = 0)
        : m_kind(kind)
        , m_payload { caseName(kind) }
        , m_undocumented { status }
    {
    }

    Case kind() const { return m_kind; }
    const Payload* unauthorized() const { return payloadFor(Case::unauthorized); }
    const Payload* forbidden() const { return payloadFor(Case::forbidden); }
    const Payload* tooManyRequests() const { return payloadFor(Case::tooManyRequests); }
    const Payload* serviceUnavailable() const { return payloadFor(Case::serviceUnavailable); }
    const Undocumented* undocumented() const
    {
        return m_kind == Case::undocumented ? &m_undocumented : nullptr;
    }

private:
    static std::string caseName(Case kind)
    {
        switch (kind) {
        case Case::unauthorized:
            return "unauthorized";
        case Case::forbidden:
            return "forbidden";
        case Case::tooManyRequests:
            return "tooManyRequests";
        case Case::serviceUnavailable:
            return "serviceUnavailable";
        // Reached for ok, badRequest and undocumented. The name "other" stays inside the object,
        // because payloadFor() is asked only for the four shared cases.
        default:
            return "other";
        }
    }
    // The pointer leads into this object, so it must not be used after the output is gone.
    const Payload* payloadFor(Case kind) const { return m_kind == kind ? &m_payload : nullptr; }

    Case m_kind;
    Payload m_payload;
    Undocumented m_undocumented;
};

// An operation that documents only a rate limit and nothing else of the shared cases.
class NarrowOutput {
public:
    // Has no enumerators or accessors for unauthorized, forbidden and serviceUnavailable, so
    // throwSharedCase has to compile for an output without them.
    enum class Case { ok, tooManyRequests, undocumented };
    explicit NarrowOutput(Case kind)
        : m_kind(kind)
    {
    }
    Case kind() const { return m_kind; }
    const Payload* tooManyRequests() const { return m_kind == Case::tooManyRequests ? &m_payload : nullptr; }
    const Undocumented* undocumented() const
    {
        return m_kind == Case::undocumented ? &m_undocumented : nullptr;
    }

private:
    Case m_kind;
    Payload m_payload { "tooManyRequests" };
    // The constructor takes no status, so this fixed 418 is the number expected as
    // "otherwise:418".
    Undocumented m_undocumented { 418 };
};

// Owns its text, so it stays valid after the payload it was made from is gone. It does not derive
// from std::exception and has to be caught by its own type.
struct Thrown {
    std::string what;
};

// Names what it was given, so each test sees which shared case answered and with what.
struct NamingPolicy {
    Thrown unauthorized(const Payload& payload) const { return { "unauthorized:" + payload.name }; }
    Thrown forbidden(const Payload& payload) const { return { "forbidden:" + payload.name }; }
    Thrown tooManyRequests(const Payload& payload) const { return { "rateLimited:" + payload.name }; }
    Thrown serviceUnavailable(const Payload& payload) const { return { "unavailable:" + payload.name }; }
    // An absent status gives plain "otherwise" with no number, so a test can tell a documented
    // case that nobody took from an unknown status.
    Thrown otherwise(std::optional<int> status) const
    {
        return { status ? "otherwise:" + std::to_string(*status) : std::string("otherwise") };
    }
};

// A policy without a rate-limit case: such an answer goes to otherwise().
struct PolicyWithoutRateLimit {
    Thrown otherwise(std::optional<int> status) const
    {
        return { status ? "otherwise:" + std::to_string(*status) : std::string("otherwise") };
    }
};

// Catches only Thrown. An exception of another type passes through and fails the test that made
// the call.
template <typename Output, typename Policy> std::string thrownBy(const Output& output, const Policy& policy)
{
    try {
        throwSharedCase(output, policy);
    } catch (const Thrown& thrown) {
        return thrown.what;
    }
}

TEST(SharedResponseCasesTest, EachSharedCaseGoesToItsOwnAnswerWithItsPayload)
{
    using Case = FullOutput::Case;
    // The prefix comes from the policy method and the rest from the payload. For tooManyRequests
    // the payload is named "tooManyRequests" and the policy adds "rateLimited:", so a wrong method
    // and a wrong payload give different texts.
    const struct {
        FullOutput output;
        std::string expected;
    } cases[] = {
        { FullOutput(Case::unauthorized), "unauthorized:unauthorized" },
        { FullOutput(Case::forbidden), "forbidden:forbidden" },
        { FullOutput(Case::tooManyRequests), "rateLimited:tooManyRequests" },
        { FullOutput(Case::serviceUnavailable), "unavailable:serviceUnavailable" },
        { FullOutput(Case::undocumented, 502), "otherwise:502" },
        // A documented case the operation did not take itself is no undocumented status.
        { FullOutput(Case::badRequest), "otherwise" },
        { FullOutput(Case::ok), "otherwise" },
    };
    for (const auto& given : cases)
        EXPECT_EQ(thrownBy(given.output, NamingPolicy {}), given.expected);
}

TEST(SharedResponseCasesTest, CasesAnOutputOrAPolicyLacksFallToOtherwise)
{
    EXPECT_EQ(thrownBy(NarrowOutput(NarrowOutput::Case::tooManyRequests), NamingPolicy {}),
        "rateLimited:tooManyRequests");
    EXPECT_EQ(thrownBy(NarrowOutput(NarrowOutput::Case::undocumented), NamingPolicy {}), "otherwise:418");
    // The output does have a payload here, but the policy has no method to take it. The status is
    // documented, so otherwise() gets no number.
    EXPECT_EQ(
        thrownBy(FullOutput(FullOutput::Case::tooManyRequests), PolicyWithoutRateLimit {}), "otherwise");
    EXPECT_EQ(thrownBy(FullOutput(FullOutput::Case::unauthorized), PolicyWithoutRateLimit {}), "otherwise");
}

} // namespace
} // namespace vantro
