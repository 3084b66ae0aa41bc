#pragma once

#include "CustomAI/CustomAIConfigurationTesting.h"
#include "CustomAI/CustomAIRuntimeConfiguration.h"
#include "CustomAI/CustomAITestScope.h"
#include "Support/Attempt.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

// The provider checks of the custom-provider settings: the status and failure category of
// each scope, and the generation that makes a result that outlived the drafts it was run
// against record nothing.
class CustomAIProviderChecks {
public:
    explicit CustomAIProviderChecks(std::shared_ptr<CustomAIConfigurationTesting> tester);

    CustomAITestStatus status(CustomAITestScope scope) const;
    std::optional<CustomAITestFailureCategory> failureCategory(CustomAITestScope scope) const;
    bool anyRunning() const;

    // Every scope idle, no failure kept, and checks under way outdated.
    void reset();
    // Failures are forgotten and checks under way outdated; the statuses stay.
    void forgetFailures();
    // Checks under way will record nothing.
    void outdateRunning() { ++m_generation; }

    // Marks `scope` running and answers the generation its result belongs to.
    std::uint64_t begin(CustomAITestScope scope);
    bool isCurrent(std::uint64_t generation) const { return m_generation == generation; }
    // Records how the check of `scope` ended.
    void record(CustomAITestScope scope, const Attempt<void>& outcome);
    // Runs one check of `configuration`.
    QCoro::Task<> run(CustomAITestScope scope, const CustomAIRuntimeConfiguration& configuration,
        std::stop_token token) const;

private:
    std::shared_ptr<CustomAIConfigurationTesting> m_tester;
    std::map<CustomAITestScope, CustomAITestStatus> m_status;
    std::map<CustomAITestScope, CustomAITestFailureCategory> m_failureCategories;
    // Changes with every edit of the drafts and every load, so a check that outlives one
    // records nothing: a result must describe the drafts it was run against.
    std::uint64_t m_generation = 0;
};

} // namespace vantro
