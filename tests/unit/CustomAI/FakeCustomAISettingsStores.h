#pragma once

#include "CustomAI/CustomAIConfigurationStoring.h"
#include "CustomAI/CustomAIConfigurationTesting.h"
#include "CustomAI/CustomAISecretStoring.h"

#include "support/Gate.h"

#include <exception>
#include <map>
#include <vector>

namespace vantro::test {

// A document store in memory: the document it returns or the error it throws, every save it
// received, and an optional gate that holds a load.
class FakeCustomAIConfigurationStore final : public CustomAIConfigurationStoring {
public:
    QCoro::Task<CustomAIConfiguration> load() override
    {
        ++loadCount;
        if (loadGate)
            co_await loadGate->wait();
        if (loadError)
            std::rethrow_exception(loadError);
        co_return CustomAIConfiguration(stored);
    }
    QCoro::Task<CustomAIConfiguration> loadDecoded() override { return load(); }
    QCoro::Task<> save(CustomAIConfiguration configuration) override
    {
        if (log)
            log->push_back(QStringLiteral("save document"));
        if (saveGate)
            co_await saveGate->wait();
        if (saveError)
            std::rethrow_exception(saveError);
        stored = configuration;
        saves.push_back(configuration);
    }

    CustomAIConfiguration stored;
    std::exception_ptr loadError;
    std::exception_ptr saveError;
    Gate* loadGate = nullptr;
    Gate* saveGate = nullptr;
    int loadCount = 0;
    std::vector<CustomAIConfiguration> saves;
    std::vector<QString>* log = nullptr;
};

// Secrets in memory by account, with a shared log of every write ("replace <account> <value>",
// "remove <account>"), and an error thrown by a chosen load or write (counted from 1).
class FakeCustomAISecretStore final : public CustomAISecretStoring {
public:
    QCoro::Task<std::optional<SecretString>> load(CustomAISecretReference reference) override
    {
        ++loadCount;
        if (loadGate)
            co_await loadGate->wait();
        if (loadCount == failingLoad && error)
            std::rethrow_exception(error);
        const auto found = items.find(reference.account());
        if (found == items.end())
            co_return std::nullopt;
        co_return SecretString(found->second);
    }
    QCoro::Task<> replace(SecretString value, CustomAISecretReference reference) override
    {
        ++writeCount;
        if (log)
            log->push_back(QStringLiteral("replace %1 %2").arg(reference.account(), value.reveal()));
        if (writeCount == failingWrite && error)
            std::rethrow_exception(error);
        items[reference.account()] = value.reveal();
        co_return;
    }
    QCoro::Task<> remove(CustomAISecretReference reference) override
    {
        ++writeCount;
        if (log)
            log->push_back(QStringLiteral("remove %1").arg(reference.account()));
        if (writeCount == failingWrite && error)
            std::rethrow_exception(error);
        items.erase(reference.account());
        co_return;
    }

    std::map<QString, QString> items;
    std::exception_ptr error;
    int failingLoad = 0;
    int failingWrite = 0;
    int loadCount = 0;
    int writeCount = 0;
    Gate* loadGate = nullptr;
    std::vector<QString>* log = nullptr;
};

// A tester that passes, or throws a set error, optionally after a gate.
class FakeCustomAIConfigurationTester final : public CustomAIConfigurationTesting {
public:
    QCoro::Task<> test(
        CustomAITestScope scope, CustomAIRuntimeConfiguration configuration, std::stop_token token) override
    {
        calls.push_back({ scope, configuration });
        if (gate)
            co_await gate->wait(token);
        if (error)
            std::rethrow_exception(error);
    }

    struct Call {
        CustomAITestScope scope;
        CustomAIRuntimeConfiguration configuration;
    };
    std::vector<Call> calls;
    std::exception_ptr error;
    Gate* gate = nullptr;
};

// A stored document the settings tests start from. Enabled: Alibaba Bailian speech recognition,
// Volcengine chat.
inline CustomAIConfiguration enabledDocument()
{
    CustomAIConfiguration document;
    document.isEnabled = true;
    document.asrProfiles.emplace("alibaba-bailian",
        CustomAIASRSelection { CustomAIASRProviderID::alibabaBailian, "fun-asr-flash-2026-06-15", {} });
    document.optimizationProfiles.emplace("volcengine",
        CustomAIOptimizationSelection {
            CustomAIOptimizationProviderID::volcengine, "doubao-seed-2-0-lite-260215", {} });
    document.selectedASRProviderID = CustomAIASRProviderID::alibabaBailian;
    document.selectedOptimizationProviderID = CustomAIOptimizationProviderID::volcengine;
    return document;
}

} // namespace vantro::test
