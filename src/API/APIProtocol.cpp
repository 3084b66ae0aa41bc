/*
 * Implements the convenience forms of the account operations, which take headers and body as
 * separate arguments. Each packs its arguments into the operation's Input and calls the pure
 * virtual overload of the same name, so the work is done by the implementing class. None of them
 * is a coroutine: they hand back the task the virtual method returned, and add no suspension or
 * error handling of their own.
 */
#include "API/APIProtocol.h"

namespace vantro {

QCoro::Task<Operations::RequestSmsVerificationChallenge::Output> APIProtocol::requestSmsVerificationChallenge(
    Operations::RequestSmsVerificationChallenge::Input::Headers headers,
    Operations::RequestSmsVerificationChallenge::Input::Body body, std::stop_token token)
{
    // Naming the Input type selects the virtual overload. Passing headers and body on as they are
    // would match this same method again and recurse without end.
    return requestSmsVerificationChallenge(
        Operations::RequestSmsVerificationChallenge::Input { std::move(headers), std::move(body) },
        std::move(token));
}

QCoro::Task<Operations::RequestSmsVerificationChallenge::Output> APIProtocol::requestSmsVerificationChallenge(
    Operations::RequestSmsVerificationChallenge::Input::Body body, std::stop_token token)
{
    // The empty braces give the headers their default value; the body is the only part the caller
    // supplies.
    return requestSmsVerificationChallenge(
        Operations::RequestSmsVerificationChallenge::Input { {}, std::move(body) }, std::move(token));
}

QCoro::Task<Operations::VerifySmsChallenge::Output> APIProtocol::verifySmsChallenge(
    Operations::VerifySmsChallenge::Input::Headers headers, Operations::VerifySmsChallenge::Input::Body body,
    std::stop_token token)
{
    return verifySmsChallenge(
        Operations::VerifySmsChallenge::Input { std::move(headers), std::move(body) }, std::move(token));
}

QCoro::Task<Operations::VerifySmsChallenge::Output> APIProtocol::verifySmsChallenge(
    Operations::VerifySmsChallenge::Input::Body body, std::stop_token token)
{
    return verifySmsChallenge(
        Operations::VerifySmsChallenge::Input { {}, std::move(body) }, std::move(token));
}

QCoro::Task<Operations::RefreshSession::Output> APIProtocol::refreshSession(
    Operations::RefreshSession::Input::Headers headers, Operations::RefreshSession::Input::Body body,
    std::stop_token token)
{
    // Headers come first and body second, matching the order of Input's members; the other forms
    // with a body follow the same order.
    return refreshSession(
        Operations::RefreshSession::Input { std::move(headers), std::move(body) }, std::move(token));
}

QCoro::Task<Operations::RefreshSession::Output> APIProtocol::refreshSession(
    Operations::RefreshSession::Input::Body body, std::stop_token token)
{
    return refreshSession(Operations::RefreshSession::Input { {}, std::move(body) }, std::move(token));
}

QCoro::Task<Operations::Logout::Output> APIProtocol::logout(
    Operations::Logout::Input::Headers headers, std::stop_token token)
{
    // This operation has no body, so Input holds just the headers, and one method with a default
    // argument covers both ways of calling it.
    return logout(Operations::Logout::Input { std::move(headers) }, std::move(token));
}

QCoro::Task<Operations::GetCurrentAccount::Output> APIProtocol::getCurrentAccount(
    Operations::GetCurrentAccount::Input::Headers headers, std::stop_token token)
{
    return getCurrentAccount(Operations::GetCurrentAccount::Input { std::move(headers) }, std::move(token));
}

QCoro::Task<Operations::GetCurrentAccountContext::Output> APIProtocol::getCurrentAccountContext(
    Operations::GetCurrentAccountContext::Input::Headers headers, std::stop_token token)
{
    return getCurrentAccountContext(
        Operations::GetCurrentAccountContext::Input { std::move(headers) }, std::move(token));
}

} // namespace vantro
