/*
 * Tracks the state of each test scope for the settings and hands the tests themselves to the
 * tester. A caller takes a generation from begin(), awaits run(), and passes the outcome to
 * record() only if isCurrent() still accepts that generation. Nothing here locks, so calls must
 * not overlap across threads.
 */
#include "CustomAI/CustomAIProviderChecks.h"

#include "CustomAI/CustomAITestFailureClassification.h"

namespace vantro {

CustomAIProviderChecks::CustomAIProviderChecks(std::shared_ptr<CustomAIConfigurationTesting> tester)
    : m_tester(std::move(tester))
{
    reset();
}

CustomAITestStatus CustomAIProviderChecks::status(CustomAITestScope scope) const
{
    const auto found = m_status.find(scope);
    // A const lookup cannot use operator[], which would insert a missing scope.
    return found == m_status.end() ? CustomAITestStatus::idle : found->second;
}

std::optional<CustomAITestFailureCategory> CustomAIProviderChecks::failureCategory(
    CustomAITestScope scope) const
{
    const auto found = m_failureCategories.find(scope);
    if (found == m_failureCategories.end())
        return std::nullopt;
    return found->second;
}

bool CustomAIProviderChecks::anyRunning() const
{
    for (const auto& [scope, status] : m_status)
        if (status == CustomAITestStatus::running)
            return true;
    return false;
}

void CustomAIProviderChecks::reset()
{
    for (const auto scope : allCustomAITestScopes)
        m_status[scope] = CustomAITestStatus::idle;
    m_failureCategories.clear();
    ++m_generation;
}

void CustomAIProviderChecks::forgetFailures()
{
    m_failureCategories.clear();
    ++m_generation;
}

std::uint64_t CustomAIProviderChecks::begin(CustomAITestScope scope)
{
    m_status[scope] = CustomAITestStatus::running;
    m_failureCategories.erase(scope);
    // The generation is not advanced, so starting one scope leaves a running check of another
    // current.
    return m_generation;
}

// Does not look at the generation itself; the caller must ask isCurrent() first, or an outdated
// result overwrites the status.
void CustomAIProviderChecks::record(CustomAITestScope scope, const Attempt<void>& outcome)
{
    if (outcome.failed()) {
        m_status[scope] = CustomAITestStatus::failed;
        m_failureCategories[scope] = CustomAITestFailureClassification::categorize(outcome.error());
    } else {
        m_status[scope] = CustomAITestStatus::passed;
    }
}

QCoro::Task<> CustomAIProviderChecks::run(
    CustomAITestScope scope, const CustomAIRuntimeConfiguration& configuration, std::stop_token token) const
{
    // The tester takes the configuration by value, so the reference need not outlive this call.
    return m_tester->test(scope, configuration, std::move(token));
}

} // namespace vantro
